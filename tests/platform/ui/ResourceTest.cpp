// The form resource loader: classes by name, properties, nesting, component
// references, handler wiring, inherited components and every unknown name.

#include <gtest/gtest.h>

#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/ui/Ui.h"

using namespace hlv;

namespace {

class TfrmTeste : public TForm {
public:
    using TForm::TForm;
    std::vector<std::string> calls;
    void FormActivate(TObject*) { calls.push_back("FormActivate"); }
    void panEmpresaExit(TObject* sender) { calls.push_back("panEmpresaExit:" + static_cast<TComponent*>(sender)->Name()); }
    void medEmpresaChange(TObject*) { calls.push_back("medEmpresaChange"); }
    void dbgKeyDown(TObject*, WORD& key, TShiftState) { calls.push_back("dbgKeyDown:" + std::to_string(key)); }
    void pgcChange(TObject*) { calls.push_back("pgcChange"); }
    void mnuClick(TObject* sender) { calls.push_back("mnuClick:" + static_cast<TComponent*>(sender)->Name()); }
};

const char* kResource = R"json({
  "Name": "frmTeste",
  "Properties": {"Caption": "Cálculo Receita Bruta (Simples Nacional)", "Left": 563, "Top": 27, "Width": 555,
                 "Height": 638, "OnActivate": "FormActivate", "Menu": "mnuMenu", "ActiveControl": "medEmpresa"},
  "Components": [
    {"Class": "TDataSource", "Name": "dtsTeste", "Properties": {"DataSet": "cdsTeste"}},
    {"Class": "TMainMenu", "Name": "mnuMenu", "Items": [
      {"Class": "TMenuItem", "Name": "mnuOperacao", "Properties": {"Caption": "Operação"}, "Items": [
        {"Class": "TMenuItem", "Name": "mnuTipoOper", "Properties": {"Caption": "&Tipo de Operação", "Checked": true, "OnClick": "mnuClick"}},
        {"Class": "TMenuItem", "Name": "mnuLinha1", "Properties": {"Caption": "-"}},
        {"Class": "TMenuItem", "Name": "mnuRecBruta", "Properties": {"Caption": "Receita &Bruta", "MenuIndex": 1}}
      ]}
    ]}
  ],
  "Controls": [
    {"Class": "TPanel", "Name": "panEmpresa",
     "Properties": {"Align": "alTop", "Top": 28, "Height": 53, "TabOrder": 0, "BevelOuter": "bvNone", "OnExit": "panEmpresaExit"},
     "Controls": [
       {"Class": "TLabel", "Name": "lblEmpresa",
        "Properties": {"Left": 6, "Top": 7, "AutoSize": false, "Width": 59, "Height": 13, "Caption": "Empresa",
                       "FocusControl": "medEmpresa", "Font": {"Size": 12, "Bold": true}}},
       {"Class": "TMaskEdit", "Name": "medEmpresa",
        "Properties": {"Left": 154, "Top": 4, "Width": 25, "Height": 21, "EditMask": "99;0; ", "MaxLength": 2,
                       "Color": "clInfoBk", "OnChange": "medEmpresaChange"}},
       {"Class": "TImage", "Name": "imgBloqueado",
        "Properties": {"Visible": false, "Transparent": true,
                       "Picture": {"Palette": {"o": "clOlive", "x": "#808080"}, "Rows": ["oxo", "xxx"]}}}
     ]},
    {"Class": "TPageControl", "Name": "pgcPadrao", "Properties": {"Top": 81, "Height": 200, "OnChange": "pgcChange", "ActivePage": "tshReceita"},
     "Controls": [
       {"Class": "TTabSheet", "Name": "tshPadrao", "Properties": {"Caption": "Tipo de Operação"}},
       {"Class": "TTabSheet", "Name": "tshReceita", "Properties": {"Caption": "Receita Bruta", "ImageIndex": 1},
        "Controls": [
          {"Class": "TDBGrid", "Name": "dbgTeste",
           "Properties": {"DataSource": "dtsTeste", "Align": "alClient", "Color": "clInfoBk",
                          "Options": ["dgEditing", "dgTitles", "dgColumnResize", "dgColLines", "dgRowLines", "dgTabs",
                                      "dgAlwaysShowSelection", "dgConfirmDelete"],
                          "TitleFont": {"Size": 11},
                          "Columns": [{"FieldName": "CODE", "ButtonStyle": "cbsEllipsis"},
                                      {"FieldName": "NAME", "Title": "Nome", "Width": 83, "ReadOnly": true}],
                          "OnKeyDown": "dbgKeyDown"}}
        ]}
     ]},
    {"Class": "TFlatButton", "Name": "sbtCalcReceita",
     "Properties": {"Left": 186, "Top": 4, "Width": 21, "Height": 21, "Hint": "Calcular Receita Bruta", "ShowHint": true,
                    "Enabled": false, "NumGlyphs": 2, "Glyph": {"Width": 4, "Height": 2, "Fill": "clTeal"}}}
  ]
})json";

struct UiResource : ::testing::Test {
    TfrmTeste form{nullptr, ""};
    TClientDataSet& cds = form.Own<TClientDataSet>(&form, "cdsTeste");

    void SetUp() override {
        cds.AddField("CODE", TFieldType::ftString, 2);
        cds.AddField("NAME", TFieldType::ftString, 30);
        cds.CreateDataSet();
        form.RegisterHandler("FormActivate", &TfrmTeste::FormActivate);
        form.RegisterHandler("panEmpresaExit", &TfrmTeste::panEmpresaExit);
        form.RegisterHandler("medEmpresaChange", &TfrmTeste::medEmpresaChange);
        form.RegisterHandler("dbgKeyDown", &TfrmTeste::dbgKeyDown);
        form.RegisterHandler("pgcChange", &TfrmTeste::pgcChange);
        form.RegisterHandler("mnuClick", &TfrmTeste::mnuClick);
    }
    template <class T>
    T& Get(const char* name) {
        T* c = dynamic_cast<T*>(form.FindComponent(name));
        if (!c) throw std::runtime_error(std::string("missing ") + name);
        return *c;
    }
};

TEST_F(UiResource, BuildsTheTreeWithItsProperties) {
    LoadFormResource(form, kResource);
    EXPECT_EQ(form.Name(), "frmTeste");
    EXPECT_EQ(form.Caption(), "Cálculo Receita Bruta (Simples Nacional)");
    EXPECT_EQ(form.BoundsRect(), Bounds(563, 27, 555, 638));

    auto& pan = Get<TPanel>("panEmpresa");
    auto& med = Get<TMaskEdit>("medEmpresa");
    auto& lbl = Get<TLabel>("lblEmpresa");
    EXPECT_EQ(pan.Parent(), &form);
    EXPECT_EQ(med.Parent(), &pan);
    EXPECT_EQ(pan.Align(), alTop);
    EXPECT_EQ(pan.Top(), 0);  // aligned to the top of the form
    EXPECT_EQ(pan.Width(), 555);
    EXPECT_EQ(pan.BevelOuter(), bvNone);
    EXPECT_EQ(med.EditMask(), "99;0; ");
    EXPECT_EQ(med.MaxLength(), 2);
    EXPECT_EQ(med.Color(), clInfoBk);
    EXPECT_EQ(lbl.FocusControl(), &med);
    EXPECT_EQ(lbl.Width(), 59);
    EXPECT_TRUE(lbl.Font().Bold);
    EXPECT_EQ(lbl.Font().Size, 12);
    EXPECT_EQ(lbl.Font().Name, "MS Sans Serif");

    auto& img = Get<TImage>("imgBloqueado");
    EXPECT_FALSE(img.Visible());
    EXPECT_EQ(img.Picture().Width(), 3);
    EXPECT_EQ(img.Picture().Pixel(0, 0), clOlive);
    EXPECT_EQ(img.Picture().Pixel(1, 0), clGray);

    auto& pgc = Get<TPageControl>("pgcPadrao");
    auto& tshReceita = Get<TTabSheet>("tshReceita");
    EXPECT_EQ(pgc.PageCount(), 2);
    EXPECT_EQ(pgc.ActivePage(), &tshReceita);
    EXPECT_EQ(tshReceita.ImageIndex(), 1);

    auto& grid = Get<TDBGrid>("dbgTeste");
    EXPECT_EQ(grid.Parent(), &tshReceita);
    EXPECT_EQ(grid.DataSource(), &Get<TDataSource>("dtsTeste"));
    EXPECT_EQ(grid.DataSet(), &cds);
    ASSERT_EQ(grid.Columns().Count(), 2);
    EXPECT_EQ(grid.Columns()[0].ButtonStyle(), cbsEllipsis);
    EXPECT_EQ(grid.Columns()[1].TitleCaption(), "Nome");
    EXPECT_EQ(grid.Columns()[1].Width(), 83);
    EXPECT_TRUE(grid.Columns()[1].ReadOnly());
    EXPECT_FALSE(grid.Options().Contains(dgIndicator));
    EXPECT_TRUE(grid.Options().Contains(dgAlwaysShowSelection));
    EXPECT_EQ(grid.TitleFont().Size, 11);

    auto& btn = Get<TFlatButton>("sbtCalcReceita");
    EXPECT_FALSE(btn.Enabled());
    EXPECT_TRUE(btn.ShowHint());
    EXPECT_EQ(btn.Hint(), "Calcular Receita Bruta");
    EXPECT_EQ(btn.GlyphImage(1).Width(), 2);

    auto& mnuOperacao = Get<TMenuItem>("mnuOperacao");
    EXPECT_EQ(form.Menu(), &Get<TMainMenu>("mnuMenu"));
    ASSERT_EQ(mnuOperacao.Count(), 3);
    EXPECT_EQ(mnuOperacao.Items(1)->Name(), "mnuRecBruta");  // MenuIndex moved it
    EXPECT_TRUE(Get<TMenuItem>("mnuTipoOper").Checked());
    EXPECT_TRUE(Get<TMenuItem>("mnuLinha1").IsLine());
}

TEST_F(UiResource, EventsCallTheFormsHandlersByName) {
    LoadFormResource(form, kResource);
    form.Show();
    EXPECT_EQ(form.ActiveControl(), &Get<TMaskEdit>("medEmpresa"));
    Get<TMaskEdit>("medEmpresa").TypeText("1");
    Get<TPageControl>("pgcPadrao").UserSelectPage(&Get<TTabSheet>("tshPadrao"));
    Get<TMenuItem>("mnuTipoOper").UserClick();
    EXPECT_EQ(form.calls, (std::vector<std::string>{"FormActivate", "medEmpresaChange", "panEmpresaExit:panEmpresa",
                                                    "pgcChange", "mnuClick:mnuTipoOper"}));
}

TEST_F(UiResource, AHandlerRegisteredLaterReplacesTheOneWired) {
    LoadFormResource(form, kResource);
    bool replaced = false;
    form.RegisterHandler("dbgKeyDown", [&](TObject*, WORD& key, TShiftState) {
        replaced = true;
        key = 0;
    });
    auto& grid = Get<TDBGrid>("dbgTeste");
    WORD k = VK_DELETE;
    grid.OnKeyDown(&grid, k, ssCtrl);
    EXPECT_TRUE(replaced);
    EXPECT_EQ(k, 0);
    EXPECT_TRUE(form.calls.empty());
}

TEST_F(UiResource, InheritedEntriesChangeExistingComponents) {
    TPanel& panMenu = form.Own<TPanel>(&form, "panMenu");
    panMenu.SetParent(&form);
    TFlatButton& sbtImprimir = form.Own<TFlatButton>(&form, "sbtImprimir");
    sbtImprimir.SetParent(&panMenu);
    LoadFormResource(form, R"json({"Controls": [
        {"Class": "TPanel", "Name": "panMenu", "Inherited": true, "Controls": [
          {"Class": "TFlatButton", "Name": "sbtImprimir", "Inherited": true, "Properties": {"Left": 258, "Enabled": false}},
          {"Class": "TFlatButton", "Name": "sbtNovo", "Properties": {"Left": 186}}
        ]}]})json");
    EXPECT_EQ(sbtImprimir.Left(), 258);
    EXPECT_FALSE(sbtImprimir.Enabled());
    EXPECT_EQ(Get<TFlatButton>("sbtNovo").Parent(), &panMenu);
}

TEST_F(UiResource, RegisteredClassesOfOtherLibrariesAreCreatedByName) {
    struct TBtnTeste : TFlatButton {
        using TFlatButton::TFlatButton;
        std::string Title;
    };
    TClassRegistry registry = ClassRegistry();
    registry.RegisterClass<TBtnTeste>("TBtnTeste", "TFlatButton");
    registry.RegisterProperty<TBtnTeste>(
        "TBtnTeste", "Title", [](TBtnTeste& b, const TResourceJson& v, TResourceContext& ctx) { b.Title = ctx.String(v); });
    LoadFormResource(form,
                     R"json({"Controls": [{"Class": "TBtnTeste", "Name": "sbtEmpresa",
                          "Properties": {"Title": "Empresa", "Hint": "Pesquisar"}}]})json",
                     registry);
    auto& b = Get<TBtnTeste>("sbtEmpresa");
    EXPECT_EQ(b.Title, "Empresa");
    EXPECT_EQ(b.Hint(), "Pesquisar");  // inherited from TFlatButton and TControl
    EXPECT_FALSE(ClassRegistry().HasClass("TBtnTeste"));
}

struct BadCase {
    const char* what;
    const char* json;
    const char* mustName;
};

TEST_F(UiResource, UnknownNamesAreClearErrorsNamingThem) {
    const BadCase cases[] = {
        {"class", R"json({"Controls": [{"Class": "TNoSuchControl", "Name": "x1"}]})json", "TNoSuchControl"},
        {"property", R"json({"Controls": [{"Class": "TEdit", "Name": "x2", "Properties": {"Colour": 1}}]})json", "Colour"},
        {"handler", R"json({"Controls": [{"Class": "TEdit", "Name": "x3", "Properties": {"OnExit": "noSuchHandler"}}]})json",
         "noSuchHandler"},
        {"handler signature", R"json({"Controls": [{"Class": "TEdit", "Name": "x4", "Properties": {"OnKeyDown": "pgcChange"}}]})json",
         "pgcChange"},
        {"component", R"json({"Controls": [{"Class": "TLabel", "Name": "x5", "Properties": {"FocusControl": "edtNada"}}]})json",
         "edtNada"},
        {"reference of another class",
         R"json({"Controls": [{"Class": "TLabel", "Name": "x6", "Properties": {"FocusControl": "cdsTeste"}}]})json", "cdsTeste"},
        {"enum value", R"json({"Controls": [{"Class": "TPanel", "Name": "x7", "Properties": {"Align": "alMiddle"}}]})json",
         "alMiddle"},
        {"value kind", R"json({"Controls": [{"Class": "TPanel", "Name": "x8", "Properties": {"Left": "ten"}}]})json", "x8.Left"},
        {"duplicate", R"json({"Controls": [{"Class": "TEdit", "Name": "cdsTeste"}]})json", "cdsTeste"},
        {"inherited missing", R"json({"Controls": [{"Class": "TEdit", "Name": "edtBase", "Inherited": true}]})json", "edtBase"},
        {"entry key", R"json({"Controls": [{"Class": "TEdit", "Name": "x9", "Propertys": {}}]})json", "Propertys"},
        {"no name", R"json({"Controls": [{"Class": "TEdit"}]})json", "Name"},
        {"not a control", R"json({"Controls": [{"Class": "TDataSource", "Name": "x10"}]})json", "x10"},
        {"bad mask", R"json({"Controls": [{"Class": "TMaskEdit", "Name": "x11", "Properties": {"EditMask": "//"}}]})json", "x11.EditMask"},
        {"column key", R"json({"Controls": [{"Class": "TDBGrid", "Name": "x12", "Properties": {"Columns": [{"Field": "A"}]}}]})json",
         "Field"},
        {"json", R"json({"Controls": [)json", "JSON"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TfrmTeste f{nullptr, "frm"};
        f.Own<TClientDataSet>(&f, "cdsTeste");
        f.RegisterHandler("pgcChange", &TfrmTeste::pgcChange);
        try {
            LoadFormResource(f, c.json);
            ADD_FAILURE() << "no error";
        } catch (const EResourceError& e) {
            EXPECT_NE(std::string(e.what()).find(c.mustName), std::string::npos) << e.what();
        }
    }
}

}  // namespace
