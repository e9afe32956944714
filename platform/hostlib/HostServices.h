#pragma once
// The one interface through which a host (the desktop window, the script
// host, a test) plugs its user-facing services into the host library: error
// and question dialogs, the lookup dialog, the busy animation, the mouse
// cursor, the configuration and the local cache. The library routines
// (MensErro, ShowMsg, Pesquisar, ActiveShowAvi, WebURL, ...) only ever reach
// the user through the current host set here.

#include <optional>
#include <string>
#include <utility>
#include <vector>
#include "platform/hostlib/Export.h"
#include "platform/net/NetConnection.h"
#include "platform/net/TlsSettings.h"

namespace hlv {

class TComponent;
class TDataSource;

// Answers of a question, with the classic modal-result values.
constexpr int mrCancel = 2;
constexpr int mrYes = 6;
constexpr int mrNo = 7;

// The buttons of a question: Yes/No, or Yes/No/Cancel (save before leaving:
// Yes saves, No drops the change, Cancel stays).
enum class TAskButtons { YesNo, YesNoCancel };

// Mouse cursor shapes a host must be able to show.
enum class THostCursor { crDefault, crHourGlass };

// Where the application server is, as the host is configured.
struct HLV_HOSTLIB_API THostConfig {
    THostConfig() = default;
    THostConfig(std::string host, int port, TTlsSettings tlsSettings = {})
        : serverHost(std::move(host)), serverPort(port), tls(std::move(tlsSettings)) {}

    std::string serverHost;
    int serverPort = 0;
    TTlsSettings tls;  // off: plain TCP (the embedded server on loopback)
};

class HLV_HOSTLIB_API IHostServices {
public:
    virtual ~IHostServices() = default;

    // Shows text as an error message and returns when the user dismissed it.
    virtual void ShowError(const std::string& text) = 0;

    // Asks text as a question with those buttons and returns the answer:
    // mrYes (6), mrNo (7) or, with YesNoCancel, mrCancel (2).
    // defaultAnswer is the button that Enter presses (mrNo for a
    // destructive question, so a hurried Enter destroys nothing); Escape
    // answers No to a Yes/No question and Cancel to a three-way one.
    virtual int Ask(const std::string& text, TAskButtons buttons, int defaultAnswer) = 0;

    // Lets the user pick one row of the data set behind source, under title.
    // Returns true when a row was picked; that row is then the current row of
    // the set. On false the current row is left as the host found it.
    virtual bool PickRow(TDataSource& source, const std::string& title) = 0;

    // Shows the busy animation of that kind (0 connecting, 1 saving or
    // calculating, 6 querying) over window (may be null), with an optional
    // caption. A show while one is already shown replaces it.
    virtual void ShowBusy(TComponent* window, int kind, const std::optional<std::string>& caption) = 0;
    // Takes the busy animation off the screen.
    virtual void HideBusy() = 0;

    virtual void SetCursor(THostCursor cursor) = 0;

    // The configuration as it is now; read at each connect.
    virtual THostConfig Configuration() = 0;

    // Tells the host that the named tables changed on the server, so it can
    // refresh whatever it keeps of them.
    virtual void RefreshLocalCache(const std::vector<std::string>& tableNames) = 0;
    // The application server wants the user to log in: asks for the user
    // name and the password (request.problem says why when it asks again).
    // nullopt when the user gave up; a host that cannot ask answers that.
    // Installing a host makes this the question of every connection that
    // has no login handler of its own.
    virtual std::optional<TCredentials> AskLogin(const TLoginRequest& request);
    // The server ("HOST:PORT") accepted the login AskLogin gave for `user`
    // (a refused one is asked again instead). Nothing by default.
    virtual void LoginAccepted(const std::string& server, const std::string& user);
};

// The process-wide current host. The host keeps ownership; pass null to
// uninstall it.
HLV_HOSTLIB_API void SetHostServices(IHostServices* host);
// The current host; throws std::logic_error when none is installed.
HLV_HOSTLIB_API IHostServices& HostServices();
// True when a host is installed.
HLV_HOSTLIB_API bool HasHostServices();

// Installs a host for the lifetime of the scope and puts the previous one
// back afterwards (tests, nested sessions).
class HLV_HOSTLIB_API THostServicesScope {
public:
    explicit THostServicesScope(IHostServices& host);
    ~THostServicesScope();
    THostServicesScope(const THostServicesScope&) = delete;
    THostServicesScope& operator=(const THostServicesScope&) = delete;

private:
    IHostServices* previous_;
};

}  // namespace hlv
