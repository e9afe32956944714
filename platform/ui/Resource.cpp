#include "platform/ui/Resource.h"


#include <climits>
#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Text.h"
#include "platform/ui/ResourceProps.h"
#include "platform/ui/Ui.h"

namespace hlv {

// ---------------------------------------------------------------- registry

void TClassRegistry::RegisterClass(const std::string& className, const std::string& parentClass,
                                   TComponentFactory factory, std::function<bool(const TComponent&)> isInstance) {
    if (!parentClass.empty() && !classes_.count(parentClass))
        throw EResourceError("class " + className + " derives from unregistered class " + parentClass);
    ClassInfo& info = classes_[className];
    info.parent = parentClass;
    info.factory = std::move(factory);
    info.isInstance = std::move(isInstance);
}

void TClassRegistry::RegisterProperty(const std::string& className, const std::string& property,
                                      TPropertySetter setter) {
    auto it = classes_.find(className);
    if (it == classes_.end()) throw EResourceError("property " + property + " for unregistered class " + className);
    it->second.properties[property] = std::move(setter);
}

bool TClassRegistry::HasClass(const std::string& className) const { return classes_.count(className) != 0; }

TComponent& TClassRegistry::Create(const std::string& className, TForm& owner, const std::string& name) const {
    auto it = classes_.find(className);
    if (it == classes_.end() || !it->second.factory)
        throw EResourceError("unknown class '" + className + "' for component " + name);
    return it->second.factory(owner, name);
}

bool TClassRegistry::IsInstance(const std::string& className, const TComponent& c) const {
    auto it = classes_.find(className);
    return it != classes_.end() && it->second.isInstance && it->second.isInstance(c);
}

const TPropertySetter* TClassRegistry::FindProperty(const std::string& className, const std::string& property) const {
    for (std::string cls = className; !cls.empty();) {
        auto it = classes_.find(cls);
        if (it == classes_.end()) return nullptr;
        auto p = it->second.properties.find(property);
        if (p != it->second.properties.end()) return &p->second;
        cls = it->second.parent;
    }
    return nullptr;
}

// ---------------------------------------------------------------- context

namespace {
std::string Kind(const TResourceJson& v) { return v.type_name(); }
}  // namespace

std::string TResourceContext::String(const TResourceJson& v) {
    if (!v.is_string()) throw EResourceError(where_ + ": a text is expected, not " + Kind(v));
    return v.get<std::string>();
}

int TResourceContext::Int(const TResourceJson& v) {
    if (!v.is_number_integer()) throw EResourceError(where_ + ": an integer is expected, not " + Kind(v));
    auto i = v.get<long long>();
    if (i < INT32_MIN || i > INT32_MAX) throw EResourceError(where_ + ": integer out of range");
    return static_cast<int>(i);
}

bool TResourceContext::Bool(const TResourceJson& v) {
    if (!v.is_boolean()) throw EResourceError(where_ + ": true or false is expected, not " + Kind(v));
    return v.get<bool>();
}

TColor TResourceContext::Color(const TResourceJson& v) {
    if (v.is_number_unsigned() || v.is_number_integer()) {
        auto i = v.get<long long>();
        if (i < 0 || i > 0xFFFFFF) throw EResourceError(where_ + ": colour value out of range");
        return static_cast<TColor>(i);
    }
    std::string s = String(v);
    if (s.size() == 7 && s[0] == '#') {
        try {
            std::size_t used = 0;
            unsigned long rgb = std::stoul(s.substr(1), &used, 16);
            if (used == 6)
                return RGBColor(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                                static_cast<int>(rgb & 0xFF));
        } catch (const std::exception&) {
        }
        throw EResourceError(where_ + ": bad colour '" + s + "'");
    }
    try {
        return ColorFromName(s);
    } catch (const std::invalid_argument& e) {
        throw EResourceError(where_ + ": " + e.what());
    }
}

TFont TResourceContext::Font(const TResourceJson& v, const TFont& base) {
    if (!v.is_object()) throw EResourceError(where_ + ": a font object is expected");
    TFont f = base;
    for (auto& [key, value] : v.items()) {
        if (key == "Name") f.Name = String(value);
        else if (key == "Size") f.Size = Int(value);
        else if (key == "Bold") f.Bold = Bool(value);
        else if (key == "Italic") f.Italic = Bool(value);
        else if (key == "Color") f.Color = Color(value);
        else throw EResourceError(where_ + ": unknown font property '" + key + "'");
    }
    return f;
}

TBitmap TResourceContext::Bitmap(const TResourceJson& v) {
    if (!v.is_object()) throw EResourceError(where_ + ": a bitmap object is expected");
    std::vector<std::pair<char, TColor>> palette;
    std::vector<std::string> rows;
    int width = -1, height = -1;
    std::optional<TColor> fill;
    for (auto& [key, value] : v.items()) {
        if (key == "Width") width = Int(value);
        else if (key == "Height") height = Int(value);
        else if (key == "Fill") fill = Color(value);
        else if (key == "Palette") {
            if (!value.is_object()) throw EResourceError(where_ + ": the palette must be an object");
            for (auto& [ch, colour] : value.items()) {
                if (ch.size() != 1) throw EResourceError(where_ + ": palette key '" + ch + "' is not one character");
                palette.emplace_back(ch[0], Color(colour));
            }
        } else if (key == "Rows") {
            if (!value.is_array()) throw EResourceError(where_ + ": the rows must be an array of texts");
            for (auto& r : value) rows.push_back(String(r));
        } else {
            throw EResourceError(where_ + ": unknown bitmap property '" + key + "'");
        }
    }
    TBitmap b;
    if (!rows.empty()) {
        try {
            b = TBitmap::FromRows(rows, palette);
        } catch (const std::invalid_argument& e) {
            throw EResourceError(where_ + ": " + e.what());
        }
        if ((width >= 0 && width != b.Width()) || (height >= 0 && height != b.Height()))
            throw EResourceError(where_ + ": the rows do not match Width and Height");
    } else {
        if (width < 0 || height < 0) throw EResourceError(where_ + ": a bitmap needs Rows or Width and Height");
        b = TBitmap(width, height, fill.value_or(clWhite));
    }
    return b;
}

TComponent* TResourceContext::FindNamed(const std::string& name) {
    if (SameText(form_.Name(), name)) return &form_;
    return form_.FindComponent(name);
}

void TResourceContext::RunDeferred() {
    auto list = std::move(deferred_);
    deferred_.clear();
    for (auto& f : list) f();
}

// ---------------------------------------------------------------- property helpers

namespace {

using props::BoolProp;
using props::ColorProp;
using props::EnumProp;
using props::EnumValue;
using props::EventProp;
using props::IntProp;
using props::Prop;
using props::RefProp;
using props::StringProp;

void RegisterControls(TClassRegistry& r) {
    using J = TResourceJson;
    using C = TResourceContext;
    // Each enumerated property keeps its own copy of the names it takes.
    const std::vector<std::pair<const char*, TAlign>> aligns = {{"alNone", alNone}, {"alTop", alTop},
                                                                {"alBottom", alBottom}, {"alLeft", alLeft},
                                                                {"alRight", alRight}, {"alClient", alClient}};
    const std::vector<std::pair<const char*, TBevelCut>> bevels = {
        {"bvNone", bvNone}, {"bvLowered", bvLowered}, {"bvRaised", bvRaised}, {"bvSpace", bvSpace}};
    const std::vector<std::pair<const char*, TBorderStyle>> borders = {{"bsNone", bsNone}, {"bsSingle", bsSingle}};

    // ---- TControl
    r.RegisterClass<TControl>("TControl", "");
    IntProp(r, "TControl", "Left", &TControl::SetLeft);
    IntProp(r, "TControl", "Top", &TControl::SetTop);
    IntProp(r, "TControl", "Width", &TControl::SetWidth);
    IntProp(r, "TControl", "Height", &TControl::SetHeight);
    EnumProp(r, "TControl", "Align", &TControl::SetAlign, aligns);
    BoolProp(r, "TControl", "Enabled", &TControl::SetEnabled);
    BoolProp(r, "TControl", "Visible", &TControl::SetVisible);
    StringProp(r, "TControl", "Hint", &TControl::SetHint);
    BoolProp(r, "TControl", "ShowHint", &TControl::SetShowHint);
    StringProp(r, "TControl", "Caption", &TControl::SetCaption);
    StringProp(r, "TControl", "Text", &TControl::SetText);
    ColorProp(r, "TControl", "Color", &TControl::SetColor);
    Prop<TControl>(r, "TControl", "Font", [](TControl& c, const J& v, C& x) { c.SetFont(x.Font(v, c.Font())); });
    IntProp(r, "TControl", "Tag", &TControl::SetTag);
    IntProp(r, "TControl", "TabOrder", &TControl::SetTabOrder);
    BoolProp(r, "TControl", "TabStop", &TControl::SetTabStop);
    EventProp(r, "TControl", "OnClick", &TControl::OnClick);
    EventProp(r, "TControl", "OnEnter", &TControl::OnEnter);
    EventProp(r, "TControl", "OnExit", &TControl::OnExit);

    r.RegisterClass<TWinControl>("TWinControl", "TControl");
    EventProp(r, "TWinControl", "OnKeyDown", &TWinControl::OnKeyDown);
    EventProp(r, "TWinControl", "OnKeyUp", &TWinControl::OnKeyUp);
    EventProp(r, "TWinControl", "OnKeyPress", &TWinControl::OnKeyPress);

    // ---- TForm (the form a resource describes; also creatable)
    r.RegisterClass<TForm>("TForm", "TWinControl");
    EnumProp(r, "TForm", "WindowState", &TForm::SetWindowState,
             {{"wsNormal", wsNormal}, {"wsMinimized", wsMinimized}, {"wsMaximized", wsMaximized}});
    EnumProp(r, "TForm", "FormStyle", &TForm::SetFormStyle,
             {{"fsNormal", fsNormal}, {"fsMDIChild", fsMDIChild}, {"fsMDIForm", fsMDIForm}});
    RefProp(r, "TForm", "ActiveControl", &TForm::SetActiveControl);
    RefProp(r, "TForm", "Menu", &TForm::SetMenu);
    EventProp(r, "TForm", "OnCreate", &TForm::OnCreate);
    EventProp(r, "TForm", "OnShow", &TForm::OnShow);
    EventProp(r, "TForm", "OnActivate", &TForm::OnActivate);
    EventProp(r, "TForm", "OnDeactivate", &TForm::OnDeactivate);
    EventProp(r, "TForm", "OnDestroy", &TForm::OnDestroy);
    EventProp(r, "TForm", "OnClose", &TForm::OnClose);
    EventProp(r, "TForm", "OnCloseQuery", &TForm::OnCloseQuery);

    // ---- labels and edits
    r.RegisterClass<TLabel>("TLabel", "TControl");
    RefProp(r, "TLabel", "FocusControl", &TLabel::SetFocusControl);
    BoolProp(r, "TLabel", "AutoSize", &TLabel::SetAutoSize);
    BoolProp(r, "TLabel", "Transparent", &TLabel::SetTransparent);

    r.RegisterClass<TCustomEdit>("TCustomEdit", "TWinControl");
    BoolProp(r, "TCustomEdit", "ReadOnly", &TCustomEdit::SetReadOnly);
    IntProp(r, "TCustomEdit", "MaxLength", &TCustomEdit::SetMaxLength);
    BoolProp(r, "TCustomEdit", "AutoSelect", &TCustomEdit::SetAutoSelect);
    BoolProp(r, "TCustomEdit", "EnterAsTab", &TCustomEdit::SetEnterAsTab);
    EnumProp(r, "TCustomEdit", "BorderStyle", &TCustomEdit::SetBorderStyle, borders);
    EventProp(r, "TCustomEdit", "OnChange", &TCustomEdit::OnChange);
    r.RegisterClass<TEdit>("TEdit", "TCustomEdit");
    r.RegisterClass<TMaskEdit>("TMaskEdit", "TCustomEdit");
    StringProp(r, "TMaskEdit", "EditMask", &TMaskEdit::SetEditMask);
    r.RegisterClass<TSpinEdit>("TSpinEdit", "TCustomEdit");
    IntProp(r, "TSpinEdit", "MinValue", &TSpinEdit::SetMinValue);
    IntProp(r, "TSpinEdit", "MaxValue", &TSpinEdit::SetMaxValue);
    IntProp(r, "TSpinEdit", "Increment", &TSpinEdit::SetIncrement);
    IntProp(r, "TSpinEdit", "Value", &TSpinEdit::SetValue);

    // ---- containers and pictures
    r.RegisterClass<TPanel>("TPanel", "TWinControl");
    EnumProp(r, "TPanel", "BevelInner", &TPanel::SetBevelInner, bevels);
    EnumProp(r, "TPanel", "BevelOuter", &TPanel::SetBevelOuter, bevels);
    IntProp(r, "TPanel", "BevelWidth", &TPanel::SetBevelWidth);
    IntProp(r, "TPanel", "BorderWidth", &TPanel::SetBorderWidth);
    EnumProp(r, "TPanel", "BorderStyle", &TPanel::SetBorderStyle, borders);
    r.RegisterClass<TScrollBox>("TScrollBox", "TWinControl");
    EnumProp(r, "TScrollBox", "BorderStyle", &TScrollBox::SetBorderStyle, borders);
    r.RegisterClass<TImage>("TImage", "TControl");
    Prop<TImage>(r, "TImage", "Picture", [](TImage& c, const J& v, C& x) { c.SetPicture(x.Bitmap(v)); });
    BoolProp(r, "TImage", "Transparent", &TImage::SetTransparent);
    BoolProp(r, "TImage", "Stretch", &TImage::SetStretch);

    r.RegisterClass<TFlatButton>("TFlatButton", "TControl");
    BoolProp(r, "TFlatButton", "Flat", &TFlatButton::SetFlat);
    Prop<TFlatButton>(r, "TFlatButton", "Glyph", [](TFlatButton& c, const J& v, C& x) { c.SetGlyph(x.Bitmap(v)); });
    IntProp(r, "TFlatButton", "NumGlyphs", &TFlatButton::SetNumGlyphs);

    // ---- pages
    r.RegisterClass<TPageControl>("TPageControl", "TWinControl");
    RefProp(r, "TPageControl", "ActivePage", &TPageControl::SetActivePage);
    EventProp(r, "TPageControl", "OnChange", &TPageControl::OnChange);
    EventProp(r, "TPageControl", "OnChanging", &TPageControl::OnChanging);
    r.RegisterClass<TTabSheet>("TTabSheet", "TWinControl");
    BoolProp(r, "TTabSheet", "TabVisible", &TTabSheet::SetTabVisible);
    IntProp(r, "TTabSheet", "ImageIndex", &TTabSheet::SetImageIndex);

    // ---- menus
    r.RegisterClass<TMenu>("TMenu", "");
    r.RegisterClass<TMainMenu>("TMainMenu", "TMenu");
    r.RegisterClass<TPopupMenu>("TPopupMenu", "TMenu");
    r.RegisterClass<TMenuItem>("TMenuItem", "");
    StringProp(r, "TMenuItem", "Caption", &TMenuItem::SetCaption);
    BoolProp(r, "TMenuItem", "Enabled", &TMenuItem::SetEnabled);
    BoolProp(r, "TMenuItem", "Checked", &TMenuItem::SetChecked);
    BoolProp(r, "TMenuItem", "Visible", &TMenuItem::SetVisible);
    StringProp(r, "TMenuItem", "Hint", &TMenuItem::SetHint);
    StringProp(r, "TMenuItem", "ShortCut", &TMenuItem::SetShortCutText);
    IntProp(r, "TMenuItem", "Tag", &TMenuItem::SetTag);
    IntProp(r, "TMenuItem", "MenuIndex", &TMenuItem::SetMenuIndex);
    EventProp(r, "TMenuItem", "OnClick", &TMenuItem::OnClick);

    // ---- data-aware controls and the data source
    r.RegisterClass<TDBText>("TDBText", "TControl");
    RefProp(r, "TDBText", "DataSource", &TDBText::SetDataSource);
    StringProp(r, "TDBText", "DataField", &TDBText::SetDataField);
    r.RegisterClass<TDBNavigator>("TDBNavigator", "TWinControl");
    RefProp(r, "TDBNavigator", "DataSource", &TDBNavigator::SetDataSource);
    Prop<TDBNavigator>(r, "TDBNavigator", "VisibleButtons", [](TDBNavigator& c, const J& v, C& x) {
        if (!v.is_array()) throw EResourceError(x.Where() + ": a list of buttons is expected");
        unsigned mask = 0;
        for (auto& b : v)
            mask |= 1u << EnumValue<TNavigateBtn>(x, b,
                                    {std::pair{"nbFirst", nbFirst}, std::pair{"nbPrior", nbPrior},
                                     std::pair{"nbNext", nbNext}, std::pair{"nbLast", nbLast},
                                     std::pair{"nbInsert", nbInsert}, std::pair{"nbDelete", nbDelete},
                                     std::pair{"nbEdit", nbEdit}, std::pair{"nbPost", nbPost},
                                     std::pair{"nbCancel", nbCancel}, std::pair{"nbRefresh", nbRefresh}});
        c.SetVisibleButtons(mask);
    });

    r.RegisterClass<TDBGrid>("TDBGrid", "TWinControl");
    RefProp(r, "TDBGrid", "DataSource", &TDBGrid::SetDataSource);
    BoolProp(r, "TDBGrid", "ReadOnly", &TDBGrid::SetReadOnly);
    Prop<TDBGrid>(r, "TDBGrid", "TitleFont", [](TDBGrid& c, const J& v, C& x) { c.SetTitleFont(x.Font(v, c.TitleFont())); });
    EnumProp(r, "TDBGrid", "BorderStyle", &TDBGrid::SetBorderStyle, borders);
    IntProp(r, "TDBGrid", "DefaultRowHeight", &TDBGrid::SetDefaultRowHeight);
    Prop<TDBGrid>(r, "TDBGrid", "Options", [](TDBGrid& c, const J& v, C& x) {
        const std::vector<std::pair<const char*, TDBGridOption>> names = {std::pair{"dgEditing", dgEditing},
                            std::pair{"dgAlwaysShowEditor", dgAlwaysShowEditor},
                            std::pair{"dgTitles", dgTitles},
                            std::pair{"dgIndicator", dgIndicator},
                            std::pair{"dgColumnResize", dgColumnResize},
                            std::pair{"dgColLines", dgColLines},
                            std::pair{"dgRowLines", dgRowLines},
                            std::pair{"dgTabs", dgTabs},
                            std::pair{"dgRowSelect", dgRowSelect},
                            std::pair{"dgAlwaysShowSelection", dgAlwaysShowSelection},
                            std::pair{"dgConfirmDelete", dgConfirmDelete},
                            std::pair{"dgCancelOnExit", dgCancelOnExit},
                            std::pair{"dgMultiSelect", dgMultiSelect}};
        TDBGridOptions o;
        if (v.is_array()) {
            for (auto& n : v) o.Include(EnumValue(x, n, names));
        } else if (v.is_object()) {
            o = c.Options();
            for (auto& [key, list] : v.items()) {
                if ((key != "Include" && key != "Exclude") || !list.is_array())
                    throw EResourceError(x.Where() + ": Options takes a list, or Include/Exclude lists");
                for (auto& n : list) {
                    if (key == "Include") o.Include(EnumValue(x, n, names));
                    else o.Exclude(EnumValue(x, n, names));
                }
            }
        } else {
            throw EResourceError(x.Where() + ": Options takes a list, or Include/Exclude lists");
        }
        c.SetOptions(o);
    });
    Prop<TDBGrid>(r, "TDBGrid", "Columns", [](TDBGrid& g, const J& v, C& x) {
        if (!v.is_array()) throw EResourceError(x.Where() + ": Columns takes a list of columns");
        g.Columns().Clear();
        for (auto& col : v) {
            if (!col.is_object()) throw EResourceError(x.Where() + ": a column is an object");
            TColumn& c = g.Columns().Add();
            for (auto& [key, value] : col.items()) {
                if (key == "FieldName") c.SetFieldName(x.String(value));
                else if (key == "Title") c.SetTitleCaption(x.String(value));
                else if (key == "Width") c.SetWidth(x.Int(value));
                else if (key == "ReadOnly") c.SetReadOnly(x.Bool(value));
                else if (key == "Visible") c.SetVisible(x.Bool(value));
                else if (key == "Color") c.SetColor(x.Color(value));
                else if (key == "ButtonStyle")
                    c.SetButtonStyle(EnumValue<TColumnButtonStyle>(x, value, {std::pair{"cbsAuto", cbsAuto}, std::pair{"cbsEllipsis", cbsEllipsis},
                                                          std::pair{"cbsNone", cbsNone}}));
                else throw EResourceError(x.Where() + ": unknown column property '" + key + "'");
            }
        }
    });
    EventProp(r, "TDBGrid", "OnColEnter", &TDBGrid::OnColEnter);
    EventProp(r, "TDBGrid", "OnColExit", &TDBGrid::OnColExit);
    EventProp(r, "TDBGrid", "OnEditButtonClick", &TDBGrid::OnEditButtonClick);
    EventProp(r, "TDBGrid", "OnCellClick", &TDBGrid::OnCellClick);
    EventProp(r, "TDBGrid", "OnDrawColumnCell", &TDBGrid::OnDrawColumnCell);
    EventProp(r, "TDBGrid", "OnGetCellHint", &TDBGrid::OnGetCellHint);

    r.RegisterClass<TDataSource>("TDataSource", "");
    RefProp(r, "TDataSource", "DataSet", &TDataSource::SetDataSet);
    BoolProp(r, "TDataSource", "AutoEdit", &TDataSource::SetAutoEdit);
    IntProp(r, "TDataSource", "Tag", &TDataSource::SetTag);
    EventProp(r, "TDataSource", "OnStateChange", &TDataSource::OnStateChange);
    EventProp(r, "TDataSource", "OnDataChange", &TDataSource::OnDataChange);
    EventProp(r, "TDataSource", "OnUpdateData", &TDataSource::OnUpdateData);
}

// ---------------------------------------------------------------- loader

class Loader {
public:
    Loader(TForm& form, const TClassRegistry& registry) : form_(form), registry_(registry), ctx_(form, registry) {}

    void LoadForm(const TResourceJson& d) {
        if (!d.is_object()) throw EResourceError("a form resource is a JSON object");
        CheckKeys(d, "form");
        if (d.contains("Name")) {
            ctx_.SetWhere("form");
            form_.SetName(ctx_.String(d["Name"]));
        }
        std::string cls = "TForm";
        if (d.contains("Class")) {
            ctx_.SetWhere(form_.Name());
            std::string given = ctx_.String(d["Class"]);
            if (registry_.HasClass(given)) {
                if (!registry_.IsInstance(given, form_))
                    throw EResourceError("form " + form_.Name() + " is not of class " + given);
                cls = given;
            }
        }
        SetProperties(form_, cls, d);
        LoadChildren(form_, d);
        ctx_.RunDeferred();
    }

private:
    static void CheckKeys(const TResourceJson& e, const std::string& where) {
        for (auto& [key, value] : e.items()) {
            (void)value;
            if (key != "Class" && key != "Name" && key != "Inherited" && key != "Properties" && key != "Controls" &&
                key != "Components" && key != "Items")
                throw EResourceError(where + ": unknown key '" + key + "'");
        }
    }

    void SetProperties(TComponent& c, const std::string& cls, const TResourceJson& e) {
        if (!e.contains("Properties")) return;
        const TResourceJson& props = e["Properties"];
        if (!props.is_object()) throw EResourceError(c.Name() + ": Properties must be an object");
        for (auto& [key, value] : props.items()) {
            const TPropertySetter* setter = registry_.FindProperty(cls, key);
            if (!setter) throw EResourceError(c.Name() + ": unknown property '" + key + "' of class " + cls);
            ctx_.SetWhere(c.Name() + "." + key);
            try {
                (*setter)(c, value, ctx_);
            } catch (const EResourceError&) {
                throw;
            } catch (const std::exception& ex) {
                throw EResourceError(c.Name() + "." + key + ": " + ex.what());
            }
        }
    }

    void LoadChildren(TComponent& c, const TResourceJson& e) {
        auto list = [&](const char* key) -> const TResourceJson* {
            if (!e.contains(key)) return nullptr;
            const TResourceJson& l = e[key];
            if (!l.is_array()) throw EResourceError(c.Name() + ": " + key + " must be a list");
            return &l;
        };
        if (auto* l = list("Components"))
            for (auto& child : *l) LoadComponent(child, nullptr, nullptr);
        if (auto* l = list("Controls")) {
            auto* parent = dynamic_cast<TWinControl*>(&c);
            if (!parent) throw EResourceError(c.Name() + " cannot hold controls");
            for (auto& child : *l) LoadComponent(child, parent, nullptr);
        }
        if (auto* l = list("Items")) {
            auto* menu = dynamic_cast<TMenu*>(&c);
            auto* item = dynamic_cast<TMenuItem*>(&c);
            if (!menu && !item) throw EResourceError(c.Name() + " cannot hold menu items");
            TMenuItem* parent = menu ? &menu->Items() : item;
            for (auto& child : *l) LoadComponent(child, nullptr, parent);
        }
    }

    void LoadComponent(const TResourceJson& e, TWinControl* parent, TMenuItem* parentItem) {
        if (!e.is_object()) throw EResourceError("a component entry must be an object");
        if (!e.contains("Name") || !e["Name"].is_string() || e["Name"].get<std::string>().empty())
            throw EResourceError("a component entry has no Name");
        const std::string name = e["Name"].get<std::string>();
        CheckKeys(e, name);
        if (!e.contains("Class") || !e["Class"].is_string())
            throw EResourceError(name + ": no Class given");
        const std::string cls = e["Class"].get<std::string>();
        if (!registry_.HasClass(cls)) throw EResourceError(name + ": unknown class '" + cls + "'");
        bool inherited = false;
        if (e.contains("Inherited")) {
            ctx_.SetWhere(name + ".Inherited");
            inherited = ctx_.Bool(e["Inherited"]);
        }

        TComponent* c = form_.FindComponent(name);
        if (inherited) {
            if (!c) throw EResourceError(name + ": marked Inherited but the form has no such component");
            if (!registry_.IsInstance(cls, *c)) throw EResourceError(name + ": the inherited component is not a " + cls);
        } else {
            if (c || SameText(form_.Name(), name))
                throw EResourceError(name + ": a component of that name already exists");
            try {
                c = &registry_.Create(cls, form_, name);
            } catch (const EResourceError&) {
                throw;
            } catch (const std::exception& ex) {
                throw EResourceError(name + ": " + ex.what());
            }
        }

        if (parent) {
            auto* control = dynamic_cast<TControl*>(c);
            if (!control) throw EResourceError(name + " is not a control: list it under Components");
            auto* sheet = dynamic_cast<TTabSheet*>(control);
            auto* pages = dynamic_cast<TPageControl*>(parent);
            if (sheet && pages) sheet->SetPageControl(pages);
            else control->SetParent(parent);
        } else if (parentItem) {
            auto* item = dynamic_cast<TMenuItem*>(c);
            if (!item) throw EResourceError(name + " is not a menu item");
            if (item->Parent() != parentItem) parentItem->Add(item);
        }

        SetProperties(*c, cls, e);
        LoadChildren(*c, e);
    }

    TForm& form_;
    const TClassRegistry& registry_;
    TResourceContext ctx_;
};

}  // namespace

TClassRegistry& ClassRegistry() {
    // Never destroyed: loaded modules register setters whose code may be
    // unloaded before the process ends.
    static TClassRegistry* registry = [] {
        auto* r = new TClassRegistry();
        RegisterControls(*r);
        return r;
    }();
    return *registry;
}

void LoadFormResource(TForm& form, const TResourceJson& description, const TClassRegistry& registry) {
    Loader(form, registry).LoadForm(description);
}

void LoadFormResource(TForm& form, const std::string& jsonText, const TClassRegistry& registry) {
    TResourceJson d;
    try {
        d = TResourceJson::parse(jsonText);
    } catch (const TResourceJson::parse_error& e) {
        throw EResourceError(std::string("the form resource is not valid JSON: ") + e.what());
    }
    LoadFormResource(form, d, registry);
}

}  // namespace hlv
