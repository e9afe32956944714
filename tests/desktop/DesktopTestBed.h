#pragma once
// A desktop over an hlv-server of its own, for the tests of the windows the
// main window opens: the server on a free loopback port over a database in a
// temporary folder, the Qt host services in scope and the main window shown.
// A test class derives from it, starts it in init() and stops it in cleanup().

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desktop/MainWindow.h"
#include "desktop/QtHostServices.h"
#include "platform/hosting/EmbeddedServer.h"

namespace hlv::desktop::test {

class TDesktopTestBed {
protected:
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<TEmbeddedServer> server_;
    std::unique_ptr<TQtHostServices> host_;
    std::unique_ptr<THostServicesScope> scope_;
    TMainWindow* window_ = nullptr;

    // Whether `action` is an item of the main window's menu titled `menuText` ("&Fiscal").
    bool InMenu(const QString& menuText, const QAction* action) const {
        for (QAction* menu : window_->menuBar()->actions())
            if (menu->text() == menuText && menu->menu() && menu->menu()->actions().contains(action)) return true;
        return false;
    }

    // The server's data options come from the new folder (its "--db" file,
    // "--demo" or "--load"); false when the window was not shown.
    bool StartDesktop(const std::function<std::vector<std::string>(const QTemporaryDir&)>& serverData,
                      TMainWindowOptions options) {
        dir_ = std::make_unique<QTemporaryDir>();
        server_ = std::make_unique<TEmbeddedServer>();
        TEmbeddedServerOptions so;
        so.serverPath = HLV_TEST_SERVER;
        so.arguments = serverData(*dir_);
        so.logFile = dir_->filePath("server.log").toStdString();
        server_->Start(so);
        host_ = std::make_unique<TQtHostServices>(THostConfig{server_->Host(), server_->Port()});
        scope_ = std::make_unique<THostServicesScope>(*host_);
        options.serverDescription = "test";
        window_ = new TMainWindow(options);
        host_->SetMainWindow(window_);
        window_->show();
        return QTest::qWaitForWindowExposed(window_);
    }

    void StopDesktop() {
        host_->SetMainWindow(nullptr);
        window_->CloseScreens();
        delete window_;
        window_ = nullptr;
        scope_.reset();
        host_.reset();
        server_->Stop();
        server_.reset();
        dir_.reset();
    }
};

}  // namespace hlv::desktop::test
