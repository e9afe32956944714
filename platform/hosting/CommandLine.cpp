#include "platform/hosting/CommandLine.h"

namespace hlv {

bool TArgReader::Next() {
    if (next_ >= args_.size()) return false;
    raw_ = args_[next_++];
    arg_ = raw_;
    inlineValue_.reset();
    if (arg_.rfind("--", 0) == 0) {
        auto eq = arg_.find('=');
        if (eq != std::string::npos) {
            inlineValue_ = arg_.substr(eq + 1);
            arg_ = arg_.substr(0, eq);
        }
    }
    return true;
}

std::string TArgReader::Value() {
    if (inlineValue_) return *inlineValue_;
    if (next_ >= args_.size()) throw EUsageError(arg_ + " needs a value");
    return args_[next_++];
}

void TArgReader::Flag() const {
    if (inlineValue_) throw EUsageError(arg_ + " takes no value");
}

}  // namespace hlv
