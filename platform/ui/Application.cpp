#include "platform/ui/Application.h"

#include <algorithm>
#include <cstdio>

#include "platform/data/DataError.h"
#include "platform/ui/Form.h"

namespace hlv {

const char* const kUnexpectedError =
    "Erro inesperado: a operação não foi concluída. Os detalhes foram registrados; se o erro persistir, avise o "
    "suporte.";

std::string ExceptionMessage(std::exception_ptr e) {
    if (!e) return {};
    try {
        std::rethrow_exception(e);
    } catch (const EUserError& ex) {
        return ex.what();
    } catch (...) {
        return kUnexpectedError;
    }
}

std::string ExceptionDetail(std::exception_ptr e) {
    if (!e) return {};
    try {
        std::rethrow_exception(e);
    } catch (const EUserError& ex) {
        return ex.Detail();
    } catch (const std::exception& ex) {
        return ex.what();
    } catch (...) {
        return "erro sem descrição (uma exceção que não é std::exception)";
    }
}

void TApplication::HandleException(std::exception_ptr e) noexcept {
    if (!e) return;
    try {
        std::rethrow_exception(e);
    } catch (const EAbort&) {
        return;  // the silent abort is never shown
    } catch (...) {
    }
    std::string message = ExceptionMessage(e);
    const std::string detail = ExceptionDetail(e);
    if (!detail.empty()) std::fprintf(stderr, "erro: %s\n", detail.c_str());
    if (showHook_) {
        try {
            showHook_(message, e);
        } catch (...) {
            std::fprintf(stderr, "erro ao mostrar a mensagem de erro: %s\n", message.c_str());
        }
    } else {
        std::fprintf(stderr, "%s\n", message.c_str());
    }
}

bool TApplication::Dispatch(const std::function<void()>& action) {
    bool ok = true;
    ++dispatchDepth_;
    try {
        action();
    } catch (...) {
        ok = false;
        HandleException(std::current_exception());
    }
    --dispatchDepth_;
    if (dispatchDepth_ == 0) ProcessReleases();
    return ok;
}

void TApplication::ProcessReleases() {
    while (!released_.empty()) {
        TForm* f = released_.front();
        released_.erase(released_.begin());
        auto hook = f->ReleaseHook ? f->ReleaseHook : FormReleaseHook;
        if (hook) hook(*f);  // the hook usually deletes f
    }
}

void TApplication::AddForm(TForm* f) { forms_.push_back(f); }

void TApplication::RemoveForm(TForm* f) {
    forms_.erase(std::remove(forms_.begin(), forms_.end(), f), forms_.end());
    released_.erase(std::remove(released_.begin(), released_.end(), f), released_.end());
    if (activeForm_ == f) activeForm_ = nullptr;
    if (mainForm_ == f) mainForm_ = nullptr;
}

void TApplication::QueueRelease(TForm* f) {
    if (std::find(released_.begin(), released_.end(), f) == released_.end()) released_.push_back(f);
}

TApplication& Application() {
    // Never destroyed: forms and hooks of loaded modules may outlive the
    // library's static objects at exit.
    static TApplication* app = new TApplication();
    return *app;
}

}  // namespace hlv
