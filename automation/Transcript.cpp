#include "automation/Transcript.h"

#include <nlohmann/json.hpp>

namespace hlv::script {

std::string JsonText(const std::string& text) {
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void TTranscript::Line(const std::string& text) {
    *out_ << text << '\n';
    out_->flush();
}

}  // namespace hlv::script
