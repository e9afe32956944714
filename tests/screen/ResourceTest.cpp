// The screen's resource against the description: components and their key
// properties, grids, menus, data sets, the catalogue and the pictures.
#include "tests/screen/ScreenFixture.h"

#include <set>

#include "screen/ADOIBQuery.h"
#include "screen/Pixmap.h"
#include "screen/ScreenResource.h"

using namespace hlv;

namespace {

class ResourceTest : public ScreenFixture {};

struct Placed {
    const char* name;
    int left, top, width, height;
};

TControl* ControlNamed(TForm& f, const std::string& name) {
    return dynamic_cast<TControl*>(f.FindComponent(name));
}

}  // namespace

TEST_F(ResourceTest, TheFormIsTheScreenOfTheDescription) {
    EXPECT_EQ(frm->Caption(), "Cálculo Receita Bruta (Simples Nacional)");
    EXPECT_EQ(frm->FormStyle(), fsMDIChild);
    EXPECT_EQ(frm->Left(), 563);
    EXPECT_EQ(frm->Top(), 27);
    EXPECT_EQ(frm->Width(), 555);
    EXPECT_EQ(frm->Height(), 638);
    EXPECT_EQ(frm->lblCodTela->Caption(), "HLV30512");
    EXPECT_EQ(frm->lblCodTela->Width(), 51);
}

TEST_F(ResourceTest, HeaderAndToolbarControlsSitWhereTheDescriptionPutsThem) {
    const Placed table[] = {
        {"lblEmpresa", 6, 7, 59, 13},      {"medEmpresa", 154, 4, 25, 21},    {"sbtEmpresa", 185, 3, 21, 21},
        {"edtNMEmpresa", 212, 4, 316, 21}, {"imgBloqueado", 479, 4, 16, 16},  {"imgCalculado", 497, 4, 16, 16},
        {"lblTabelaSN", 7, 32, 145, 13},   {"medTabelaSN", 153, 28, 47, 21},  {"btnTabelaSN", 203, 28, 21, 21},
        {"edtNmTabelaSN", 229, 28, 299, 21}, {"sbtCalcReceita", 186, 4, 21, 21}, {"sbtBlockReceita", 209, 4, 22, 21},
        {"spinAno", 67, 2, 56, 22},
    };
    for (const auto& p : table) {
        TControl* c = ControlNamed(*frm, p.name);
        ASSERT_NE(c, nullptr) << p.name;
        EXPECT_EQ(c->BoundsRect(), Bounds(p.left, p.top, p.width, p.height)) << p.name;
    }
    for (auto [name, left] : {std::pair{"sbtImprimir", 258}, {"sbtAjuda", 297}, {"sbtFechar", 336}})
        EXPECT_EQ(ControlNamed(*frm, name)->Left(), left) << name;
    EXPECT_EQ(frm->panEmpresa->Top(), 28);
    EXPECT_EQ(frm->panEmpresa->Height(), 53);
    // A top-aligned band takes the width of the form's client area, as the
    // base screen's toolbar does.
    EXPECT_EQ(frm->panEmpresa->Width(), frm->panMenu->Width());
    EXPECT_EQ(frm->panEmpresa->Align(), alTop);
}

TEST_F(ResourceTest, TabOrdersCaptionsAndTexts) {
    EXPECT_EQ(frm->panEmpresa->TabOrder(), 0);
    EXPECT_EQ(frm->panMenu->TabOrder(), 2);
    EXPECT_EQ(frm->panNavigator->TabOrder(), 3);
    EXPECT_EQ(frm->medEmpresa->TabOrder(), 0);
    EXPECT_EQ(frm->edtNMEmpresa->TabOrder(), 2);
    EXPECT_EQ(frm->medTabelaSN->TabOrder(), 3);
    EXPECT_EQ(frm->edtNmTabelaSN->TabOrder(), 5);
    EXPECT_EQ(frm->panCompoe->TabOrder(), 1);
    EXPECT_EQ(frm->panDeduz->TabOrder(), 2);
    EXPECT_EQ(frm->panDeduzRec->TabOrder(), 3);
    EXPECT_EQ(frm->panAno->TabOrder(), 0);
    EXPECT_EQ(frm->panMes->TabOrder(), 1);
    EXPECT_EQ(frm->spinAno->TabOrder(), 0);

    EXPECT_EQ(frm->lblEmpresa->Caption(), "Empresa");
    EXPECT_EQ(frm->lblEmpresa->FocusControl(), frm->medEmpresa);
    EXPECT_EQ(frm->lblTabelaSN->Caption(), "Tabela Simples Nacional");
    EXPECT_EQ(frm->lblCompoe->Caption(), "Compõe Receita (+)");
    EXPECT_EQ(frm->lblDeduz->Caption(), "Deduz Receita (-)");
    EXPECT_EQ(frm->lblAno->Caption(), "Ano");
    EXPECT_EQ(frm->tshPadrao->Caption(), "Tipo de Operação");
    EXPECT_EQ(frm->tshReceita->Caption(), "Receita Bruta");
    EXPECT_EQ(frm->tshReceita->ImageIndex(), 1);
    EXPECT_EQ(frm->tshReceita->PageControl(), frm->pgcPadrao);
    for (TLabel* l : {frm->lblEmpresa, frm->lblTabelaSN}) {
        EXPECT_EQ(l->Font().Size, 12) << l->Name();
        EXPECT_TRUE(l->Font().Bold) << l->Name();
        EXPECT_EQ(l->Font().Name, "MS Sans Serif");
        EXPECT_FALSE(l->AutoSize());
    }
    for (TLabel* l : {frm->lblCompoe, frm->lblDeduz}) {
        EXPECT_EQ(l->Font().Size, 11) << l->Name();
        EXPECT_TRUE(l->Font().Bold) << l->Name();
        EXPECT_EQ(l->Left(), 6);
        EXPECT_EQ(l->Top(), 8);
    }
}

TEST_F(ResourceTest, EditsMasksLengthsAndColours) {
    for (TMaskEdit* m : {frm->medEmpresa, frm->medTabelaSN}) EXPECT_EQ(m->Color(), clInfoBk) << m->Name();
    EXPECT_EQ(frm->medEmpresa->EditMask(), "99;0; ");
    EXPECT_EQ(frm->medEmpresa->MaxLength(), 2);
    // The table code is shown with five digits; the edit takes back what it shows.
    EXPECT_EQ(frm->medTabelaSN->EditMask(), "99999;0; ");
    EXPECT_EQ(frm->medTabelaSN->MaxLength(), 5);
    // As designed, before the start-up rules enable the header's controls.
    TfrmReceitaBruta design(nullptr);
    for (TEdit* e : {design.edtNMEmpresa, design.edtNmTabelaSN}) EXPECT_FALSE(e->Enabled()) << e->Name();
    for (TEdit* e : {frm->edtNMEmpresa, frm->edtNmTabelaSN}) {
        EXPECT_TRUE(e->ReadOnly()) << e->Name();
        EXPECT_EQ(e->MaxLength(), 30) << e->Name();
        EXPECT_EQ(e->Color(), clBtnFace) << e->Name();
    }
    EXPECT_EQ(frm->spinAno->MaxLength(), 4);
    EXPECT_EQ(frm->spinAno->MinValue(), 0);
    EXPECT_EQ(frm->spinAno->MaxValue(), 9999);
    EXPECT_FALSE(frm->imgBloqueado->Visible());
    EXPECT_FALSE(frm->imgCalculado->Visible());
    EXPECT_TRUE(frm->imgBloqueado->Transparent());
    EXPECT_TRUE(frm->imgCalculado->Transparent());
}

TEST_F(ResourceTest, ButtonsAndLookups) {
    EXPECT_EQ(frm->sbtCalcReceita->Hint(), "Calcular Receita Bruta");
    EXPECT_EQ(frm->sbtBlockReceita->Hint(), "Bloquear / Desbloquear Receita Bruta");
    for (TButtonFlat* b : {frm->sbtCalcReceita, frm->sbtBlockReceita}) {
        EXPECT_TRUE(b->ShowHint()) << b->Name();
        EXPECT_TRUE(b->Flat()) << b->Name();
        EXPECT_EQ(b->NumGlyphs(), 2) << b->Name();
        EXPECT_EQ(b->GlyphImage(0).Width(), 16) << b->Name();
        EXPECT_EQ(b->GlyphImage(1).Width(), 16) << b->Name();
        EXPECT_NE(b->GlyphImage(0), b->GlyphImage(1)) << "the disabled picture differs";
    }
    EXPECT_FALSE(frm->sbtImprimir->Enabled());

    EXPECT_EQ(frm->sbtEmpresa->Associate(), frm->medEmpresa);
    EXPECT_EQ(frm->sbtEmpresa->Title(), "Empresa");
    EXPECT_EQ(frm->sbtEmpresa->DataSource(), frm->dtsEmpresa);
    EXPECT_EQ(frm->sbtEmpresa->EmptyError(), "Não há empresa cadastrada");
    EXPECT_EQ(frm->btnTabelaSN->Associate(), frm->medTabelaSN);
    EXPECT_EQ(frm->btnTabelaSN->Title(), "Tabela Simples Nacional");
    EXPECT_EQ(frm->btnTabelaSN->DataSource(), frm->dtsTabelaSN);
    EXPECT_EQ(frm->btnTabelaSN->EmptyError(), "Não há tabela cadastrada para a empresa informada");
    for (TBtnPesquisa* b : {frm->sbtEmpresa, frm->btnTabelaSN}) {
        EXPECT_EQ(b->Hint(), "Pesquisar");
        EXPECT_FALSE(b->Glyph().Empty()) << "the pointing hand";
    }
}

TEST_F(ResourceTest, GridsShowExactlyTheirColumns) {
    struct Col {
        const char* field;
        std::string title;
        int width;
        bool readOnly;
    };
    // Widths not given are the default for the field: the wider of its
    // display width and its title, at the grid's average character width.
    const auto w = [](int chars) { return chars * TColumn::AverageCharWidth + TColumn::CellMargin; };
    const std::vector<Col> tipo = {{"CDTIPOOPER", "Código", w(6), false},
                                   {"NMTIPOOPER", "Nome", w(30), true},
                                   {"IDENTRSAIDOP", "Entrada/Saída", 79, true}};
    const std::vector<Col> months = {{"DTREFRECEITABR", "Mês", w(14), false},
                                     {"VRSALDOCOMPOE", "Compõe Receita (+)", w(18), false},
                                     {"VRSALDODEDUZ", "Deduz Receita (-)", w(17), false},
                                     {"VRRECEITABR", "Total", 83, false},
                                     {"VRSALDONEGMES", "Saldo Negativo", 82, false},
                                     {"IDSTATUSMES", "Status", w(6), false}};
    for (auto [grid, cols] : {std::pair{frm->dbgPadrao, tipo}, {frm->dbgDeduzRec, tipo}, {frm->dbgReceitaBruta, months}}) {
        ASSERT_EQ(grid->Columns().Count(), static_cast<int>(cols.size())) << grid->Name();
        for (int i = 0; i < grid->Columns().Count(); ++i) {
            const TColumn& c = grid->Columns()[i];
            EXPECT_EQ(c.FieldName(), cols[i].field) << grid->Name() << " column " << i;
            EXPECT_EQ(c.TitleCaption(), cols[i].title) << grid->Name() << " column " << i;
            EXPECT_EQ(c.Width(), cols[i].width) << grid->Name() << " column " << i;
            EXPECT_EQ(c.ReadOnly(), cols[i].readOnly) << grid->Name() << " column " << i;
        }
    }
    EXPECT_EQ(frm->dbgPadrao->DataSource(), frm->dtsPadrao);
    EXPECT_EQ(frm->dbgDeduzRec->DataSource(), frm->dtsDeduzRec);
    EXPECT_EQ(frm->dbgReceitaBruta->DataSource(), frm->dtsReceitaBruta);
    // The composing grid fills its scroll box (533 x 210 at the design
    // size, less the panel's frame), so it grows with the window.
    EXPECT_EQ(frm->dbgPadrao->Align(), alClient);
    EXPECT_EQ(frm->dbgPadrao->Width(), frm->scbFolhaDados->Width());
    EXPECT_EQ(frm->dbgPadrao->Height(), frm->scbFolhaDados->Height());

    const TDBGridOptions expected{dgEditing,   dgTitles, dgColumnResize,       dgColLines,
                                  dgRowLines,  dgTabs,   dgAlwaysShowSelection, dgConfirmDelete};
    for (TDBGrid* g : {frm->dbgDeduzRec, frm->dbgReceitaBruta}) {
        EXPECT_EQ(g->Options(), expected) << g->Name();
        EXPECT_EQ(g->BorderStyle(), bsNone) << g->Name();
        EXPECT_EQ(g->Color(), clInfoBk) << g->Name();
        EXPECT_EQ(g->TitleFont().Size, 11) << g->Name();
        EXPECT_EQ(g->TitleFont().Name, "MS Sans Serif") << g->Name();
        EXPECT_EQ(g->Align(), alClient) << g->Name();
    }
    EXPECT_EQ(frm->scbDeduzRec->BorderStyle(), bsNone);
    EXPECT_EQ(frm->panDeduzRec->BevelInner(), bvLowered);
    EXPECT_EQ(frm->panDeduzRec->BorderWidth(), 2);
    EXPECT_EQ(frm->panMes->BevelInner(), bvLowered);
    EXPECT_EQ(frm->panMes->BorderWidth(), 2);
    for (TPanel* p : {frm->panCompoe, frm->panDeduz, frm->panAno}) EXPECT_EQ(p->BevelOuter(), bvNone) << p->Name();
}

TEST_F(ResourceTest, MenusOfTheScreen) {
    ASSERT_GE(frm->mnuOperacao->Count(), 4);
    EXPECT_EQ(frm->mnuOperacao->Items(0), frm->mnuTipoOper);
    EXPECT_EQ(frm->mnuOperacao->Items(1), frm->mnuRecBruta);
    EXPECT_EQ(frm->mnuOperacao->Items(2), frm->mnuLinha1);
    EXPECT_EQ(frm->mnuOperacao->Items(3), frm->mnuListagem) << "the base items follow the separator";
    EXPECT_EQ(frm->mnuTipoOper->Caption(), "&Tipo de Operação");
    EXPECT_EQ(frm->mnuRecBruta->Caption(), "Receita &Bruta");
    EXPECT_TRUE(frm->mnuLinha1->IsLine());
    EXPECT_FALSE(frm->mnuListagem->Enabled());

    const int n = frm->mnuManutencao->Count();
    ASSERT_GE(n, 3);
    EXPECT_EQ(frm->mnuManutencao->Items(n - 3), frm->mnuLinha4);
    EXPECT_EQ(frm->mnuManutencao->Items(n - 2), frm->mnuCalc);
    EXPECT_EQ(frm->mnuManutencao->Items(n - 1), frm->mnuBloqueio);
    EXPECT_TRUE(frm->mnuLinha4->IsLine());
    EXPECT_EQ(frm->mnuCalc->Caption(), "Calcular &Receita Bruta");
    EXPECT_EQ(frm->mnuCalc->Hint(), "mnuCalc");
    EXPECT_EQ(frm->mnuBloqueio->Caption(), "&Bloquear / Desbloquear Receita Bruta");
    EXPECT_EQ(frm->mnuBloqueio->Hint(), "mnuBloqueio");
}

TEST_F(ResourceTest, DataSetsFieldsInOrderWithLabelsFormatsAndVisibility) {
    struct F {
        const char* name;
        TFieldType type;
        int size;
        std::string label;
        bool visible;
        std::string format;
    };
    const auto S = TFieldType::ftString;
    const auto N = TFieldType::ftFloat;
    const auto D = TFieldType::ftDateTime;
    const auto I = TFieldType::ftInteger;
    const std::string money = "#,##0.00";
    const std::vector<F> tipo = {{"CDTIPOOPER", S, 2, "Código", true, ""},
                                 {"NMTIPOOPER", S, 30, "Nome", true, ""},
                                 {"IDENTRSAIDOP", S, 1, "E/S", false, ""},
                                 {"IDTIPOOPERREC", S, 1, "IDTIPOOPERREC", true, ""},
                                 {"CDSIMPLESNACIONAL", S, 5, "CDSIMPLESNACIONAL", true, ""}};
    const std::vector<std::pair<TClientDataSet*, std::vector<F>>> sets = {
        {frm->cdsCompoeRec, tipo},
        {frm->cdsDeduzRec, tipo},
        {frm->cdsReceitaBruta,
         {{"DTREFRECEITABR", D, 0, "Mês", true, ""},
          {"IDSTATUSMES", S, 1, "Status", false, ""},
          {"VRRECEITABR", N, 0, "Total", false, money},
          {"CDEMPRESA", S, 2, "CDEMPRESA", false, ""},
          {"VRSALDOCOMPOE", N, 0, "Compõe Receita (+)", true, money},
          {"VRSALDODEDUZ", N, 0, "Deduz Receita (-)", true, money},
          {"VRSALDONEGMES", N, 0, "Saldo Negativo", true, money},
          {"IDINFMANUAL", S, 1, "IDINFMANUAL", true, ""},
          {"CDSIMPLESNACIONAL", S, 5, "CDSIMPLESNACIONAL", true, ""}}},
        {frm->cdsEmpresa, {{"CDEMPRESA", S, 2, "Código", true, ""}, {"NMEMPRESA", S, 40, "Nome", true, ""}}},
        {frm->cdsTabelaSN,
         {{"CDSIMPLESNACIONAL", S, 5, "Código", true, ""}, {"NMSIMPLESNACIONAL", S, 100, "Nome", true, ""}}},
        {frm->cdsTipoOper,
         {{"CDTIPOOPER", S, 2, "Código", true, ""},
          {"NMTIPOOPER", S, 30, "Nome", true, ""},
          {"IDENTRSAIDOP", S, 1, "Operação", true, ""}}},
        {frm->cdsVdReceita,
         {{"CDEMPRESA", S, 2, "CDEMPRESA", true, ""},
          {"DTREFRECEITABR", D, 0, "DTREFRECEITABR", true, ""},
          {"IDSTATUSMES", S, 1, "IDSTATUSMES", true, ""},
          {"VRRECEITABR", N, 0, "VRRECEITABR", true, ""},
          {"VRSALDONEGMES", N, 0, "VRSALDONEGMES", true, ""},
          {"VRSALDODEDUZ", N, 0, "VRSALDODEDUZ", true, ""},
          {"VRSALDOCOMPOE", N, 0, "VRSALDOCOMPOE", true, ""},
          {"CDSIMPLESNACIONAL", S, 5, "CDSIMPLESNACIONAL", true, ""}}},
        {frm->cdsReceitaAnterior, {{"VRSALDONEGMES", N, 0, "VRSALDONEGMES", true, ""}}},
        {frm->cdsNotasLanc, {{"CDFILIAL", S, 4, "CDFILIAL", true, ""}, {"NRLANCTONF", S, 10, "NRLANCTONF", true, ""}}},
        {frm->cdsPesqMes, {{"CDMES", I, 0, "CDMES", false, ""}, {"MES", S, 50, "Mês", true, ""}}},
    };
    for (const auto& [cds, fields] : sets) {
        ASSERT_EQ(cds->FieldCount(), static_cast<int>(fields.size())) << cds->Name();
        for (int i = 0; i < cds->FieldCount(); ++i) {
            const TField* f = cds->Fields()[static_cast<std::size_t>(i)];
            const F& e = fields[static_cast<std::size_t>(i)];
            EXPECT_EQ(f->FieldName(), e.name) << cds->Name() << " field " << i;
            EXPECT_EQ(f->DataType(), e.type) << cds->Name() << "." << e.name;
            EXPECT_EQ(f->Size(), e.size) << cds->Name() << "." << e.name;
            EXPECT_EQ(f->DisplayLabel(), e.label) << cds->Name() << "." << e.name;
            EXPECT_EQ(f->Visible(), e.visible) << cds->Name() << "." << e.name;
            EXPECT_EQ(f->DisplayFormat(), e.format) << cds->Name() << "." << e.name;
        }
    }
    EXPECT_EQ(frm->cdsCompoeRec->IndexName(), "cdsCompoeRecIndex1");
    EXPECT_EQ(frm->cdsDeduzRec->IndexName(), "cdsDeduzRecIndex1");
    EXPECT_EQ(frm->cdsReceitaBruta->IndexName(), "cdsReceitaBrutaIndex1");
    EXPECT_EQ(frm->cdsPesqMes->IndexName(), "cdsPesqMesIndex");
    EXPECT_EQ(frm->qryTipoOper->TableName(), "TIPOOPERAC");
    EXPECT_EQ(frm->qryTipoOper->Params(), (std::vector<std::string>{"P_CDTIPOOPER"}));
    EXPECT_TRUE(frm->qryTipoOper->ReadOnly());
    EXPECT_FALSE(frm->qryTipoOper->Active());
}

TEST_F(ResourceTest, DataSourcesConnectTheirSets) {
    const std::pair<TDataSource*, TClientDataSet*> links[] = {
        {frm->dtsPadrao, frm->cdsCompoeRec},   {frm->dtsDeduzRec, frm->cdsDeduzRec}, {frm->dtsReceitaBruta, frm->cdsReceitaBruta},
        {frm->dtsEmpresa, frm->cdsEmpresa},    {frm->dtsTabelaSN, frm->cdsTabelaSN}, {frm->dtsTipoOper, frm->cdsTipoOper},
        {frm->dtsPesqMes, frm->cdsPesqMes}};
    for (auto [ds, cds] : links) EXPECT_EQ(ds->DataSet(), cds) << ds->Name();
    // As designed; the state rules rebind it from start-up on.
    TfrmReceitaBruta design(nullptr);
    EXPECT_EQ(design.dbtNome->DataSource(), design.dtsTipoOper);
    EXPECT_EQ(design.dbtNome->DataField(), "NMTIPOOPER");
}

TEST_F(ResourceTest, DeductingListSortsExitsAfterEntriesAndComposingListByCode) {
    frm->cdsDeduzRec->SetData(TipoOperPacket({{"05", "A", "S", "D", "1"}, {"30", "B", "E", "D", "1"}, {"01", "C", "S", "D", "1"}}));
    frm->cdsCompoeRec->SetData(TipoOperPacket({{"30", "B", "E", "C", "1"}, {"05", "A", "S", "C", "1"}}));
    Strings deduz, compoe;
    for (frm->cdsDeduzRec->First(); !frm->cdsDeduzRec->Eof(); frm->cdsDeduzRec->Next())
        deduz.push_back(frm->cdsDeduzRec->FieldByName("CDTIPOOPER").AsString());
    for (frm->cdsCompoeRec->First(); !frm->cdsCompoeRec->Eof(); frm->cdsCompoeRec->Next())
        compoe.push_back(frm->cdsCompoeRec->FieldByName("CDTIPOOPER").AsString());
    EXPECT_EQ(deduz, (Strings{"30", "01", "05"}));
    EXPECT_EQ(compoe, (Strings{"05", "30"}));
}

TEST_F(ResourceTest, APacketWithoutADeclaredFieldLeavesTheSetClosed) {
    DataPacket p = EmpresaPacket({{"01", "ACME"}});
    p.columns.pop_back();
    for (auto& r : p.rows) r.pop_back();
    EXPECT_ANY_THROW(frm->cdsEmpresa->SetData(p));
    EXPECT_FALSE(frm->cdsEmpresa->Active());
}

TEST_F(ResourceTest, TheCatalogueHoldsItsEntriesInTheirOrder) {
    const Strings keys = {"Excl", "Ano_Deve", "Empresa_N_Cad", "Empresa_Inf", "TipoOper", "TpOper_Inform",
                          "Tp_N_Cadastrado", "Oper_Bloq", "Mes_Inf", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10",
                          "11", "12", "Mes_Error", "Tp_Ja_Cadastrado", "Mes_Valido", "Mes_J_Cad", "Valor_Inv", "mes",
                          "Recalc_Mes", "Receita_Calculo", "Excl_Mes", "Recalculo_Bloqueio", "VRSALDOCOMPOE",
                          "VRSALDODEDUZ", "E", "S", "Tabela_N_Cad", "Tabela_Inf",
                          // what the delete questions name
                          "Excl_Do_Mes", "Excl_Do_TipoOper",
                          // a year the months cannot be typed in
                          "Ano_Invalido",
                          // a type of the other kind; a lookup with nothing to offer
                          "Tp_Outra_Operacao", "TipoOper_Nenhum"};
    const auto& items = frm->msgPadrao->Items();
    ASSERT_EQ(items.size(), keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(items[i].substr(0, items[i].find('|')), keys[i]) << i;

    const std::pair<const char*, const char*> texts[] = {
        {"mes", "Mês"},
        {"1", "1 - Janeiro"},
        {"3", "3 - Março"},
        {"12", "12 - Dezembro"},
        {"E", "Entrada"},
        {"S", "Saída"},
        {"Excl", "Confirma exclusão?"},
        {"Oper_Bloq", "Operação cancelada! Cálculo da Receita bruta já bloqueada."},
        {"Receita_Calculo", "Processando o cálculo da receita bruta no servidor.."},
        {"Empresa_Inf", "Empresa deve ser informada."},
        {"Tabela_N_Cad", "Tabela do Simples Nacional não cadastrada para a empresa informada."},
        {"VRSALDOCOMPOE", "Compõe receita deve ser maior ou igual a zero."},
        {"Recalculo_Bloqueio", "Atenção! Existem notas lançadas no sistema para este mês. Deseja recalcular?"},
    };
    for (auto [key, text] : texts) EXPECT_EQ(frm->msgPadrao->Msg(key), text) << key;
    EXPECT_FALSE(frm->msgPadrao->HasMsg("Mes")) << "keys are exact";
    EXPECT_FALSE(frm->msgPadrao->HasMsg("Canc")) << "the base catalogue's";
}

TEST_F(ResourceTest, TheTwoLineQuestionsBreakAfterMes) {
    const std::string head = "Atenção! Ao confirmar esta operação o sistema irá desbloquear os meses posteriores ao mês\r\n";
    EXPECT_EQ(frm->msgPadrao->Msg("Recalc_Mes"), head + "corrente e irá recalcular a receita. Confirma a operação?");
    EXPECT_EQ(frm->msgPadrao->Msg("Excl_Mes"),
              head + "corrente a ser excluído e irá recalcular a receita. Confirma a operação?");
}

TEST_F(ResourceTest, StatusPicturesHaveTheirBackgroundColours) {
    const TBitmap& lock = frm->imgBloqueado->Picture();
    const TBitmap& calc = frm->imgCalculado->Picture();
    ASSERT_EQ(lock.Width(), 16);
    ASSERT_EQ(lock.Height(), 16);
    ASSERT_EQ(calc.Width(), 16);
    ASSERT_EQ(calc.Height(), 16);
    EXPECT_EQ(lock.Pixel(0, 0), RGBColor(128, 128, 0));
    EXPECT_EQ(calc.Pixel(0, 0), RGBColor(0, 128, 128));
    // A grey padlock: grey pixels, and nothing of the teal.
    int grey = 0;
    for (TColor c : lock.Pixels()) grey += c == RGBColor(128, 128, 128);
    EXPECT_GT(grey, 20);
    std::set<TColor> calcColours(calc.Pixels().begin(), calc.Pixels().end());
    EXPECT_LE(calcColours.size(), 16u) << "a 16-colour picture";
}

TEST(PixmapTest, MalformedMapsAreRefusedWithTheirLine) {
    EXPECT_NO_THROW(hlv30512::ParsePixmap("size 2 1\ncolor a 1 2 3\npixels\naa\n"));
    const char* bad[] = {
        "size 2 1\ncolor a 1 2 3\npixels\na\n",          // short row
        "size 2 1\ncolor a 1 2 3\npixels\nab\n",         // unknown character
        "size 2 2\ncolor a 1 2 3\npixels\naa\n",         // missing row
        "size 2 1\ncolor a 1 2 300\npixels\naa\n",       // colour out of range
        "size 2 1\ncolor a 1 2 3\ncolor a 3 2 1\npixels\naa\n",  // character given twice
        "colour a 1 2 3\n",                              // unknown keyword
    };
    for (const char* text : bad) EXPECT_THROW(hlv30512::ParsePixmap(text), std::invalid_argument) << text;
    EXPECT_THROW(hlv30512::ResourceText("nothing.txt"), std::out_of_range);
}
