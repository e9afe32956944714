#pragma once
// Records the events of a client data set and the state changes its data
// source reports, in order, as short names ("BeforePost", "State:dsBrowse").

#include <string>
#include <vector>

#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"

namespace hlv::test {

class EventLog {
public:
    explicit EventLog(TClientDataSet& cds) : source_(nullptr, "dts") {
        Wire(cds.BeforeOpen, "BeforeOpen");
        Wire(cds.AfterOpen, "AfterOpen");
        Wire(cds.BeforeClose, "BeforeClose");
        Wire(cds.AfterClose, "AfterClose");
        Wire(cds.BeforeInsert, "BeforeInsert");
        Wire(cds.AfterInsert, "AfterInsert");
        Wire(cds.OnNewRecord, "OnNewRecord");
        Wire(cds.BeforeEdit, "BeforeEdit");
        Wire(cds.AfterEdit, "AfterEdit");
        Wire(cds.BeforePost, "BeforePost");
        Wire(cds.AfterPost, "AfterPost");
        Wire(cds.BeforeCancel, "BeforeCancel");
        Wire(cds.AfterCancel, "AfterCancel");
        Wire(cds.BeforeDelete, "BeforeDelete");
        Wire(cds.AfterDelete, "AfterDelete");
        Wire(cds.BeforeScroll, "BeforeScroll");
        Wire(cds.AfterScroll, "AfterScroll");
        source_.SetDataSet(&cds);
        source_.OnStateChange = [this](TObject*) {
            events.push_back(std::string("State:") + DataSetStateName(source_.State()));
        };
    }

    // Runs `action` when the event of that name fires (after recording it).
    void On(const std::string& name, std::function<void(TClientDataSet&)> action) { actions_.push_back({name, action}); }

    // The events recorded since the last call.
    std::vector<std::string> Take() {
        auto out = std::move(events);
        events.clear();
        return out;
    }

    std::vector<std::string> events;

private:
    void Wire(TDataSetNotifyEvent& e, const char* name) {
        e = [this, name](TClientDataSet& ds) {
            events.emplace_back(name);
            for (auto& a : actions_)
                if (a.first == name) a.second(ds);
        };
    }

    TDataSource source_;
    std::vector<std::pair<std::string, std::function<void(TClientDataSet&)>>> actions_;
};

}  // namespace hlv::test
