#pragma once
// Shared helpers of the control-model tests: an event log and a shown-errors
// recorder hooked into the application's event loop.

#include <string>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/ui/Control.h"

namespace hlv::test {

// Records "exit:name" / "enter:name" (and anything else pushed) in order.
struct EventLog {
    std::vector<std::string> events;
    void Watch(TControl& c) {
        c.OnEnter = [this, &c](TObject*) { events.push_back("enter:" + c.Name()); };
        c.OnExit = [this, &c](TObject*) { events.push_back("exit:" + c.Name()); };
    }
    void Clear() { events.clear(); }
};

// Installs a show-exception hook for the test's life and records what was shown.
struct ShownErrors {
    std::vector<std::string> messages;
    ShownErrors() {
        Application().SetShowExceptionHook([this](const std::string& m, std::exception_ptr) { messages.push_back(m); });
    }
    ~ShownErrors() { Application().SetShowExceptionHook(nullptr); }
};

}  // namespace hlv::test
