#include "server/logic/Blocking.h"

#include "server/logic/Messages.h"
#include "server/logic/Refusal.h"

namespace hlv::server {

void BlockMonth(IStore& store, const std::string& company, YearMonth month, const std::string& action,
                const std::string& table) {
    if (action != "B" && action != "D") Refuse(msg::BlockActionInvalid(action));
    auto row = store.FindMonth(company, table, month);
    if (!row) Refuse(msg::MonthUnknown(month));
    bool blocked = row->status == kStatusBlocked;
    if (action == "B") {
        if (blocked) Refuse(msg::MonthAlreadyBlocked(month));
        row->status = kStatusBlocked;
    } else {
        if (!blocked) Refuse(msg::MonthNotBlocked(month));
        row->status = kStatusCalculated;
    }
    store.UpdateMonth(*row);
}

}  // namespace hlv::server
