#pragma once
// The script language of hlv-script: one command per line, arguments
// separated by blanks, an argument with blanks in double quotes (with \" and
// \\ as the only escapes), '#' outside quotes starting a comment.
//
// Parsing checks everything that can be checked without the screen: the
// command name, the number of arguments and the form of the arguments that
// have one (yes/no, a row number, a key name). The names of controls and
// fields are checked when the command runs.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ui/Types.h"

namespace hlv::script {

// A script error: the line it was found on (1-based; 0 when it is not tied
// to a line) and what is wrong.
class EScriptError : public std::runtime_error {
public:
    EScriptError(int line, const std::string& message)
        : std::runtime_error(message), line_(line) {}
    int Line() const { return line_; }

private:
    int line_;
};

enum class TCommandKind {
    Open,
    Close,
    Focus,
    Tab,
    BackTab,
    Type,
    Key,
    Clear,
    Click,
    Page,
    Col,
    Row,
    EditButton,
    Answer,
    Pick,
    Year,
    Show,
};

// A key as `key` names it.
struct TKeyStroke {
    WORD key = 0;
    TShiftState shift;
    std::string name;  // as written in the script
};

struct TCommand {
    TCommandKind kind = TCommandKind::Open;
    std::string name;      // the command word
    std::string argument;  // the one argument, when the command takes one
    int number = 0;        // row N, pick N
    bool yes = false;      // answer yes
    bool cancel = false;  // answer cancel
    bool none = false;     // pick none
    TKeyStroke keyStroke;  // key
};

// One line split into words (quotes removed, escapes resolved, comment
// dropped). Throws EScriptError with the line number on bad syntax.
std::vector<std::string> SplitWords(const std::string& text, int line);

// Parses one script line. An empty line or a comment gives no command.
// Throws EScriptError with the line number.
std::optional<TCommand> ParseLine(const std::string& text, int line);

// The key of a `key` argument ("Tab", "Ctrl+Delete", ...; names compared
// without regard to capitals), or nothing for a name that is not a key.
std::optional<TKeyStroke> ParseKey(const std::string& name);

// The key names `key` accepts, for messages and documentation.
const std::vector<std::string>& KeyNames();

}  // namespace hlv::script
