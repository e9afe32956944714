#include "server/logic/Messages.h"

#include "platform/data/FormatSettings.h"

namespace hlv::server::msg {

namespace {
std::string Q(const std::string& s) { return "\"" + s + "\""; }
std::string Mes(YearMonth m) { return "O mês " + m.Display(); }
const char* const kReload = " Atualize a tela e tente de novo.";
}  // namespace

std::string FieldCaption(const std::string& column) {
    if (column == "VRSALDOCOMPOE") return "Compõe Receita (+)";
    if (column == "VRSALDODEDUZ") return "Deduz Receita (-)";
    if (column == "VRRECEITABR") return "Total";
    if (column == "VRSALDONEGMES") return "Saldo Negativo";
    if (column == "IDSTATUSMES") return "Status";
    return column;
}

std::string Amount(Cents c) {
    static const TFormatSettings kPtBr = LocaleFormatSettings("pt_BR");
    return FormatFloat("#,##0.00", FromCents(c), kPtBr);
}

std::string ListCaption(const std::string& kind) {
    return kind == "C" ? "Compõe Receita (+)" : kind == "D" ? "Deduz Receita (-)" : Q(kind);
}

std::string CompanyUnknown(const std::string& company) { return "Empresa " + Q(company) + " não cadastrada."; }

std::string TableUnknown(const std::string& company, const std::string& table) {
    return "Tabela do Simples Nacional " + Q(table) + " não cadastrada para a empresa " + Q(company) + ".";
}

std::string TableCodeUnknown(const std::string& table) {
    return "Tabela do Simples Nacional " + Q(table) + " não cadastrada.";
}

std::string OperTypeUnknown(const std::string& code) { return "Tipo de operação " + Q(code) + " não cadastrado."; }

std::string YearInvalid(const std::string& year) {
    return "Ano inválido: " + Q(year) + ". Informe um ano de 1 a 9999.";
}

std::string ArgumentInvalid(const std::string& what, const std::string& value, const std::string& allowed,
                            bool feminine) {
    return what + (feminine ? " inválida: " : " inválido: ") + Q(value) + " (use " + allowed + ").";
}

std::string DeltaMissingColumn(const std::string& column) {
    return "Pacote de alterações inválido: falta a coluna " + column + ".";
}

std::string DeltaRowWidth() {
    return "Pacote de alterações inválido: linha com número de valores diferente do número de colunas.";
}

std::string DeltaBadValue(const std::string& column, const std::string& expected) {
    return "Pacote de alterações inválido: a coluna " + column + " deve conter " + expected + ".";
}

std::string MonthNotFirstDay(const TDateTime& date) {
    return "A data " + DisplayDate(date) + " não é válida como mês: informe o primeiro dia do mês.";
}

std::string MonthWithoutDate() { return "Mês deve ser informado."; }

std::string MonthCompanyUnknown(YearMonth m, const std::string& company) {
    return Mes(m) + " não pode ser gravado: empresa " + Q(company) + " não cadastrada.";
}

std::string MonthTableUnknown(YearMonth m, const std::string& company, const std::string& table) {
    return Mes(m) + " não pode ser gravado: tabela do Simples Nacional " + Q(table) +
           " não cadastrada para a empresa " + Q(company) + ".";
}

std::string MonthExists(YearMonth m, const std::string& company, const std::string& table) {
    return Mes(m) + " já está cadastrado para a empresa " + Q(company) + " e a tabela " + Q(table) + ".";
}

std::string MonthNegative(YearMonth m, const std::string& column) {
    return Mes(m) + " não pode ser gravado: " + FieldCaption(column) + " deve ser maior ou igual a zero.";
}

std::string MonthTooLong(YearMonth m, const std::string& column, int max) {
    return Mes(m) + " não pode ser gravado: " + column + " admite no máximo " + std::to_string(max) +
           " caractere(s).";
}

std::string MonthControlCharacter(YearMonth m, const std::string& column) {
    return Mes(m) + " não pode ser gravado: " + column + " contém um caractere de controle.";
}

std::string MonthAmountOutOfRange(YearMonth m, const std::string& column) {
    return Mes(m) + " não pode ser gravado: " + FieldCaption(column) + " passa do limite de " + Amount(kMaxCents) +
           ".";
}

std::string CalculationOutOfRange(YearMonth m, const std::string& column) {
    return "O cálculo da receita bruta não pode ser feito: no mês " + m.Display() + ", " + FieldCaption(column) +
           " passaria do limite de " + Amount(kMaxCents) + ". Nada foi gravado.";
}

std::string MonthDerivedMismatch(YearMonth m, Cents carried, Cents revenue, Cents negative) {
    return Mes(m) + " não pode ser gravado: Total e Saldo Negativo não conferem com os valores do mês e o saldo "
                    "negativo do mês anterior (" +
           Amount(carried) + "); o esperado é Total " + Amount(revenue) + " e Saldo Negativo " + Amount(negative) +
           "." + kReload;
}

std::string MonthCalculatedWithoutMark(YearMonth m) {
    return Mes(m) + " não pode ser gravado com o status \"C\" sem a marca de valores informados (\"M\"): só o "
                    "cálculo da receita bruta marca um mês como calculado a partir das notas.";
}

std::string MonthStatusInvalid(YearMonth m, const std::string& status) {
    return Mes(m) + " não pode ser gravado com o status " + Q(status) +
           " (use P ou C; o bloqueio é feito pelo comando de bloqueio).";
}

std::string MonthKeyChanged(YearMonth m) {
    return Mes(m) + " não pode ter a empresa, a tabela ou o mês alterados.";
}

std::string MonthBlockedChange(YearMonth m) {
    return Mes(m) + " está bloqueado e não pode ser alterado.";
}

std::string MonthBlockedDelete(YearMonth m) {
    return Mes(m) + " está bloqueado e não pode ser excluído.";
}

std::string MonthChangedByOther(YearMonth m) {
    return Mes(m) + " foi alterado por outro usuário depois de carregado." + kReload;
}

std::string MonthDeletedByOther(YearMonth m) {
    return Mes(m) + " foi excluído por outro usuário depois de carregado." + kReload;
}

std::string MonthUnknown(YearMonth m) { return Mes(m) + " não está cadastrado."; }

std::string MonthAlreadyBlocked(YearMonth m) { return Mes(m) + " já está bloqueado."; }

std::string MonthNotBlocked(YearMonth m) { return Mes(m) + " não está bloqueado."; }

std::string BlockActionInvalid(const std::string& action) {
    return ArgumentInvalid("Ação de bloqueio", action, "B para bloquear ou D para desbloquear", true);
}

std::string StoreFailed(StoreFault fault) {
    std::string what;
    switch (fault) {
        case StoreFault::DiskFull: what = "espaço em disco esgotado no servidor"; break;
        case StoreFault::Damaged: what = "banco de dados danificado no servidor"; break;
        case StoreFault::ReadOnly: what = "o banco de dados do servidor não aceita gravações"; break;
        case StoreFault::Io: what = "erro de leitura ou gravação no disco do servidor"; break;
        case StoreFault::Other: what = "falha interna do servidor"; break;
    }
    return "Não foi possível concluir a operação: " + what +
           ". Nada foi gravado. Avise o administrador do sistema.";
}

std::string TypeKindInvalid(const std::string& code, const std::string& kind) {
    return "Tipo de operação " + Q(code) + " com lista inválida " + Q(kind) + " (use C ou D).";
}

std::string TypeAlreadyClassified(const std::string& code, const std::string& kind, const std::string& table) {
    return "Tipo de operação " + Q(code) + " já cadastrado na lista " + ListCaption(kind) + " da tabela " +
           Q(table) + ".";
}

std::string TypeNotClassified(const std::string& code, const std::string& kind, const std::string& table) {
    return "Tipo de operação " + Q(code) + " não está na lista " + ListCaption(kind) + " da tabela " + Q(table) +
           ": foi excluído ou alterado por outro usuário." + kReload;
}

std::string TypeModifyRefused(const std::string& code) {
    return "Tipo de operação " + Q(code) + " não pode ser alterado: exclua-o da lista e inclua-o de novo.";
}

std::string TypeCodeMissing() { return "Tipo de operação deve ser informado."; }

std::string TypeTableMissing(const std::string& code) {
    return "Tipo de operação " + Q(code) + " sem tabela do Simples Nacional.";
}

std::string ReportTableWithoutAnnex(const std::string& company, const std::string& table) {
    return "A tabela do Simples Nacional " + Q(table) + " da empresa " + Q(company) +
           " não tem o anexo informado (I a V): informe o anexo da tabela para emitir o relatório.";
}

std::string ReportRangeBackwards(YearMonth from, YearMonth to) {
    return "Período inválido: o mês inicial " + from.Display() + " é posterior ao mês final " + to.Display() + ".";
}

std::string ReportRangeTooLong(YearMonth from, YearMonth to, int maxMonths) {
    return "Período de " + from.Display() + " a " + to.Display() + " longo demais: o relatório abrange no máximo " +
           std::to_string(maxMonths) + " meses.";
}

std::string ReportNoRateTable(YearMonth month, YearMonth firstValid) {
    return "Não há tabela de alíquotas do Simples Nacional para " + month.Display() + ": a primeira vale desde " +
           firstValid.Display() + ".";
}

}  // namespace hlv::server::msg
