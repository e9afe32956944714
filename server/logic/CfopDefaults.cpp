#include "server/logic/CfopDefaults.h"

#include "server/logic/Refusal.h"

namespace hlv::server {

const std::vector<DefaultCfop>& DefaultCfops() {
    static const std::vector<DefaultCfop> set = {
        // 01 VENDA DE MERCADORIAS: resale, inside the state, to another state, abroad, with ICMS-ST
        {"5102", "01"}, {"6102", "01"}, {"7102", "01"}, {"5403", "01"}, {"6403", "01"}, {"5405", "01"},
        {"6108", "01"},
        // 02 VENDA DE PRODUÇÃO PRÓPRIA
        {"5101", "02"}, {"6101", "02"}, {"7101", "02"}, {"5401", "02"}, {"6401", "02"}, {"6107", "02"},
        // 03 PRESTAÇÃO DE SERVIÇOS (ISSQN)
        {"5933", "03"}, {"6933", "03"},
        // 04 VENDA PARA ENTREGA FUTURA (the invoice of the future delivery)
        {"5922", "04"}, {"6922", "04"},
        // 05 REMESSA PARA CONSERTO
        {"5915", "05"}, {"6915", "05"},
        // 06 TRANSFERÊNCIA ENTRE FILIAIS
        {"5151", "06"}, {"6151", "06"}, {"5152", "06"}, {"6152", "06"},
        // 07 DEVOLUÇÃO DE VENDA
        {"1201", "07"}, {"2201", "07"}, {"1202", "07"}, {"2202", "07"}, {"1410", "07"}, {"2410", "07"},
        {"1411", "07"}, {"2411", "07"},
        // 08 COMPRA PARA COMERCIALIZAÇÃO
        {"1102", "08"}, {"2102", "08"}, {"1403", "08"}, {"2403", "08"},
        // 09 DEVOLUÇÃO DE COMPRA
        {"5202", "09"}, {"6202", "09"}, {"5411", "09"}, {"6411", "09"},
        // 10 RETORNO DE CONSERTO
        {"1916", "10"}, {"2916", "10"},
        // 12 BONIFICAÇÃO RECEBIDA
        {"1910", "12"}, {"2910", "12"},
        // 13 VENDA DE ATIVO IMOBILIZADO
        {"5551", "13"}, {"6551", "13"},
    };
    return set;
}

int AddDefaultCfops(IStore& store, const std::string& company) {
    if (!store.FindCompany(company)) Refuse("Empresa \"" + company + "\" não cadastrada.");
    int added = 0;
    for (const auto& d : DefaultCfops()) {
        if (store.FindCfopType(company, d.cfop) || !store.FindOperType(d.operType)) continue;
        store.SetCfopMapping({company, d.cfop, d.operType});
        ++added;
    }
    return added;
}

}  // namespace hlv::server
