// The host library's classes in the control model's resource registry, so
// that resources can create them and set their properties by name.
#include <mutex>

#include <nlohmann/json.hpp>

#include "platform/data/DataSource.h"
#include "platform/hostlib/HostButtons.h"
#include "platform/hostlib/Messages.h"
#include "platform/hostlib/PadraoGrid.h"
#include "platform/net/NetConnection.h"
#include "platform/ui/Resource.h"
#include "platform/ui/ResourceProps.h"

namespace hlv {

namespace {

using J = TResourceJson;
using C = TResourceContext;

using props::BoolProp;
using props::EventProp;
using props::Prop;
using props::RefProp;
using props::StringProp;

// The server connection is a component of the form's resource like any
// other; registered here, in a library that stays loaded, so no screen module
// leaves its own code behind in the process-wide registry.
void RegisterConnection(TClassRegistry& r) {
    if (r.HasClass("TNetConnection")) return;
    r.RegisterClass<TNetConnection>("TNetConnection", "");
    StringProp(r, "TNetConnection", "ServerName", &TNetConnection::SetServerName);
    BoolProp(r, "TNetConnection", "ThrowException", &TNetConnection::SetThrowException);
    Prop<TNetConnection>(r, "TNetConnection", "BeforeConnect", [](TNetConnection& n, const J& v, C& x) {
        n.SetBeforeConnect(x.Handler<TNetConnection::TBeforeConnectEvent>(x.String(v)));
    });
}

void Register(TClassRegistry& r) {
    r.RegisterClass<TButtonFlat>("TButtonFlat", "TFlatButton");

    r.RegisterClass<TBtnPesquisa>("TBtnPesquisa", "TButtonFlat");
    RefProp(r, "TBtnPesquisa", "Associate", &TBtnPesquisa::SetAssociate);
    RefProp(r, "TBtnPesquisa", "DataSource", &TBtnPesquisa::SetDataSource);
    StringProp(r, "TBtnPesquisa", "Title", &TBtnPesquisa::SetTitle);
    StringProp(r, "TBtnPesquisa", "EmptyError", &TBtnPesquisa::SetEmptyError);
    EventProp(r, "TBtnPesquisa", "OnBeforePesq", &TBtnPesquisa::OnBeforePesq);
    EventProp(r, "TBtnPesquisa", "OnAfterPesq", &TBtnPesquisa::OnAfterPesq);

    // Items: a list of "key|text" entries (TMessages::SetItems); Text: the
    // same as one text in the catalogue file format (TMessages::LoadFromText).
    r.RegisterClass<TMessages>("TMessages", "");
    Prop<TMessages>(r, "TMessages", "Items", [](TMessages& c, const J& v, C& x) {
        if (!v.is_array()) throw EResourceError(x.Where() + ": Items must be a list of \"key|text\" texts");
        std::vector<std::string> items;
        for (const auto& item : v) items.push_back(x.String(item));
        try {
            c.SetItems(items);
        } catch (const std::invalid_argument& e) {
            throw EResourceError(x.Where() + ": " + e.what());
        }
    });
    Prop<TMessages>(r, "TMessages", "Text", [](TMessages& c, const J& v, C& x) {
        try {
            c.LoadFromText(x.String(v));
        } catch (const std::invalid_argument& e) {
            throw EResourceError(x.Where() + ": " + e.what());
        }
    });

    r.RegisterClass<TPrinterSetupDialog>("TPrinterSetupDialog", "");
    r.RegisterClass<TPrintDialog>("TPrintDialog", "");

    // The base screen is made by code, never by a resource; registering it
    // lets a resource name it as its form class.
    r.RegisterClass(
        "TfrmPadraoGrid", "TForm",
        [](TForm&, const std::string& name) -> TComponent& {
            throw EResourceError(name + ": a TfrmPadraoGrid is created by code, not by a resource");
        },
        [](const TComponent& c) { return dynamic_cast<const TfrmPadraoGrid*>(&c) != nullptr; });
}

}  // namespace

void RegisterHostLibClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        Register(ClassRegistry());
        RegisterConnection(ClassRegistry());
    });
}

}  // namespace hlv
