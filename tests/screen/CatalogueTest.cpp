// The screen's message catalogue: every key in its order with its exact text,
// and the base catalogue's toolbar questions.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/screen/ScreenFixture.h"

using namespace hlv;

namespace {

// Compares the screen's message catalogue with a literal table of keys and texts, so a changed
// text, a renamed key or a moved entry fails the test. The fixture supplies the created form as
// frm; its msgPadrao holds the screen's own entries and msgMensagensPadroes the base ones. The raw
// items are checked for count and order, the lookup by key for the text.
class Catalogue : public ScreenFixture {};

TEST_F(Catalogue, TheCatalogueHoldsEveryTextExactly) {
    // Shared opening of the Recalc_Mes and Excl_Mes texts. It ends in a carriage return and line
    // feed, so "corrente" begins the second line of both messages.
    const std::string head = "Atenção! Ao confirmar esta operação o sistema irá desbloquear os meses posteriores ao mês\r\n";
    const std::vector<std::pair<std::string, std::string>> entries = {
        {"Excl", "Confirma exclusão?"},
        {"Ano_Deve", "Ano deve ser informado."},
        {"Empresa_N_Cad", "Empresa não cadastrada."},
        {"Empresa_Inf", "Empresa deve ser informada."},
        {"TipoOper", "Tipo de Operação"},
        {"TpOper_Inform", "Tipo de operação deve ser informado."},
        {"Tp_N_Cadastrado", "Tipo de operação não cadastrado."},
        {"Oper_Bloq", "Operação cancelada! Cálculo da Receita bruta já bloqueada."},
        {"Mes_Inf", "Mês deve ser informado."},
        {"1", "1 - Janeiro"},
        {"2", "2 - Fevereiro"},
        {"3", "3 - Março"},
        {"4", "4 - Abril"},
        {"5", "5 - Maio"},
        {"6", "6 - Junho"},
        {"7", "7 - Julho"},
        {"8", "8 - Agosto"},
        {"9", "9 - Setembro"},
        {"10", "10 - Outubro"},
        {"11", "11 - Novembro"},
        {"12", "12 - Dezembro"},
        {"Mes_Error", "Mês informado não existe."},
        {"Tp_Ja_Cadastrado", "Tipo de operação já cadastrado."},
        {"Mes_Valido", "Informe um mês válido."},
        {"Mes_J_Cad", "Mês já cadastrado para o ano informado."},
        {"Valor_Inv", "Valor informado é inválido."},
        {"mes", "Mês"},
        {"Recalc_Mes", head + "corrente e irá recalcular a receita. Confirma a operação?"},
        {"Receita_Calculo", "Processando o cálculo da receita bruta no servidor.."},
        {"Excl_Mes", head + "corrente a ser excluído e irá recalcular a receita. Confirma a operação?"},
        {"Recalculo_Bloqueio", "Atenção! Existem notas lançadas no sistema para este mês. Deseja recalcular?"},
        {"VRSALDOCOMPOE", "Compõe receita deve ser maior ou igual a zero."},
        {"VRSALDODEDUZ", "Deduz receita deve ser maior ou igual a zero."},
        {"E", "Entrada"},
        {"S", "Saída"},
        {"Tabela_N_Cad", "Tabela do Simples Nacional não cadastrada para a empresa informada."},
        {"Tabela_Inf", "Tabela do Simples Nacional deve ser informada."},
        {"Excl_Do_Mes", "do mês"},
        {"Excl_Do_TipoOper", "do tipo de operação"},
        {"Ano_Invalido", "Ano deve estar entre 1900 e 9999."},
        {"Tp_Outra_Operacao", "Tipo de operação cadastrado como %s: não pode ser incluído nesta lista."},
        {"TipoOper_Nenhum", "Não há tipo de operação disponível para incluir nesta lista."},
    };
    const auto& items = frm->msgPadrao->Items();
    // Stops the test on a different count, because the loop below indexes the catalogue by the
    // table's positions and would read past the end of a shorter one.
    ASSERT_EQ(items.size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // The key is what stands before an item's first '|'. Without a '|', find returns npos and
        // substr gives the whole item, which then has to equal the key by itself.
        EXPECT_EQ(items[i].substr(0, items[i].find('|')), entries[i].first) << "entry " << i + 1;
        // The text is compared as Msg returns it, so the %s in Tp_Outra_Operacao is expected
        // unfilled.
        EXPECT_EQ(frm->msgPadrao->Msg(entries[i].first), entries[i].second) << entries[i].first;
    }
    // The base catalogue answers the toolbar's two questions.
    EXPECT_TRUE(frm->msgMensagensPadroes->HasMsg("Excl"));
    EXPECT_TRUE(frm->msgMensagensPadroes->HasMsg("Canc"));
    EXPECT_TRUE(frm->msgMensagensPadroes->HasMsg("Salva"));
}

}  // namespace
