#include "screen/DataSetResource.h"

#include <set>

#include <nlohmann/json.hpp>

#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/ui/Form.h"
#include "platform/ui/Resource.h"
#include "screen/ADOIBQuery.h"

using namespace hlv;
using nlohmann::json;

namespace hlv30512 {
namespace {

[[noreturn]] void Fail(const std::string& where, const std::string& what) {
    throw EResourceError("data-set resource, " + where + ": " + what);
}

void CheckKeys(const json& o, const std::string& where, const std::set<std::string>& allowed) {
    if (!o.is_object()) Fail(where, "an object is expected");
    for (auto it = o.begin(); it != o.end(); ++it)
        if (!allowed.count(it.key())) Fail(where, "unknown key '" + it.key() + "'");
}

const json& Member(const json& o, const char* key, const std::string& where) {
    auto it = o.find(key);
    if (it == o.end()) Fail(where, std::string("'") + key + "' is missing");
    return *it;
}

std::string Text(const json& v, const std::string& where) {
    if (!v.is_string()) Fail(where, "a text is expected");
    return v.get<std::string>();
}

int Int(const json& v, const std::string& where) {
    if (!v.is_number_integer()) Fail(where, "an integer is expected");
    return v.get<int>();
}

bool Bool(const json& v, const std::string& where) {
    if (!v.is_boolean()) Fail(where, "true or false is expected");
    return v.get<bool>();
}

TFieldType Type(const json& v, const std::string& where) {
    try {
        return FieldTypeFromName(Text(v, where));
    } catch (const std::invalid_argument&) {
        Fail(where, "unknown field type '" + v.get<std::string>() + "'");
    }
}

template <class E>
E Bind(TForm& form, const json& name, const std::string& where) {
    std::string handler = Text(name, where);
    try {
        return form.BindHandler<E>(handler);
    } catch (const std::invalid_argument& e) {
        Fail(where, e.what());
    }
}

void LoadField(TForm& form, TClientDataSet& cds, const json& f, const std::string& setWhere) {
    std::string where = setWhere + ".Fields";
    CheckKeys(f, where, {"Name", "Type", "Size", "DisplayLabel", "DisplayFormat", "Visible", "ReadOnly", "Events"});
    std::string name = Text(Member(f, "Name", where), where + ".Name");
    where = setWhere + "." + name;
    TFieldType type = Type(Member(f, "Type", where), where + ".Type");
    int size = f.contains("Size") ? Int(f["Size"], where + ".Size") : 0;
    if (type == TFieldType::ftString && size <= 0) Fail(where, "a text field needs a Size above 0");
    if (type != TFieldType::ftString && f.contains("Size")) Fail(where, "only text fields have a Size");

    TField& field = cds.AddField(name, type, size);
    if (f.contains("DisplayLabel")) field.SetDisplayLabel(Text(f["DisplayLabel"], where + ".DisplayLabel"));
    if (f.contains("DisplayFormat")) field.SetDisplayFormat(Text(f["DisplayFormat"], where + ".DisplayFormat"));
    if (f.contains("Visible")) field.SetVisible(Bool(f["Visible"], where + ".Visible"));
    if (f.contains("ReadOnly")) field.SetReadOnly(Bool(f["ReadOnly"], where + ".ReadOnly"));
    if (f.contains("Events")) {
        const json& ev = f["Events"];
        CheckKeys(ev, where + ".Events", {"OnGetText", "OnSetText", "OnValidate", "OnChange"});
        if (ev.contains("OnGetText")) field.OnGetText = Bind<TFieldGetTextEvent>(form, ev["OnGetText"], where + ".OnGetText");
        if (ev.contains("OnSetText")) field.OnSetText = Bind<TFieldSetTextEvent>(form, ev["OnSetText"], where + ".OnSetText");
        if (ev.contains("OnValidate")) field.OnValidate = Bind<TFieldNotifyEvent>(form, ev["OnValidate"], where + ".OnValidate");
        if (ev.contains("OnChange")) field.OnChange = Bind<TFieldNotifyEvent>(form, ev["OnChange"], where + ".OnChange");
    }
}

TDataSetNotifyEvent* DataSetEvent(TClientDataSet& cds, const std::string& name) {
    static const std::pair<const char*, TDataSetNotifyEvent TClientDataSet::*> events[] = {
        {"BeforeOpen", &TClientDataSet::BeforeOpen},     {"AfterOpen", &TClientDataSet::AfterOpen},
        {"BeforeClose", &TClientDataSet::BeforeClose},   {"AfterClose", &TClientDataSet::AfterClose},
        {"BeforeInsert", &TClientDataSet::BeforeInsert}, {"AfterInsert", &TClientDataSet::AfterInsert},
        {"OnNewRecord", &TClientDataSet::OnNewRecord},   {"BeforeEdit", &TClientDataSet::BeforeEdit},
        {"AfterEdit", &TClientDataSet::AfterEdit},       {"BeforePost", &TClientDataSet::BeforePost},
        {"AfterPost", &TClientDataSet::AfterPost},       {"BeforeCancel", &TClientDataSet::BeforeCancel},
        {"AfterCancel", &TClientDataSet::AfterCancel},   {"BeforeDelete", &TClientDataSet::BeforeDelete},
        {"AfterDelete", &TClientDataSet::AfterDelete},   {"BeforeScroll", &TClientDataSet::BeforeScroll},
        {"AfterScroll", &TClientDataSet::AfterScroll},
    };
    for (const auto& [n, member] : events)
        if (name == n) return &(cds.*member);
    return nullptr;
}

void LoadDataSet(TForm& form, const json& d) {
    CheckKeys(d, "DataSets", {"Name", "Fields", "Indexes", "IndexName", "Events", "LogChanges"});
    std::string name = Text(Member(d, "Name", "DataSets"), "DataSets.Name");
    const std::string& where = name;
    if (form.FindComponent(name)) Fail(where, "a component of that name already exists");
    auto& cds = form.Own<TClientDataSet>(&form, name);

    const json& fields = Member(d, "Fields", where);
    if (!fields.is_array() || fields.empty()) Fail(where + ".Fields", "a list of fields is expected");
    for (const json& f : fields) LoadField(form, cds, f, where);

    if (d.contains("Indexes")) {
        if (!d["Indexes"].is_array()) Fail(where + ".Indexes", "a list is expected");
        for (const json& ix : d["Indexes"]) {
            CheckKeys(ix, where + ".Indexes", {"Name", "Fields"});
            cds.AddIndex(Text(Member(ix, "Name", where + ".Indexes"), where + ".Indexes.Name"),
                         Text(Member(ix, "Fields", where + ".Indexes"), where + ".Indexes.Fields"));
        }
    }
    if (d.contains("IndexName")) {
        try {
            cds.SetIndexName(Text(d["IndexName"], where + ".IndexName"));
        } catch (const EResourceError&) {
            throw;
        } catch (const std::exception& e) {
            Fail(where + ".IndexName", e.what());
        }
    }
    if (d.contains("LogChanges")) cds.SetLogChanges(Bool(d["LogChanges"], where + ".LogChanges"));
    if (d.contains("Events")) {
        const json& ev = d["Events"];
        if (!ev.is_object()) Fail(where + ".Events", "an object is expected");
        for (auto it = ev.begin(); it != ev.end(); ++it) {
            TDataSetNotifyEvent* slot = DataSetEvent(cds, it.key());
            if (!slot) Fail(where + ".Events", "unknown event '" + it.key() + "'");
            *slot = Bind<TDataSetNotifyEvent>(form, it.value(), where + "." + it.key());
        }
    }
}

void LoadDataSource(TForm& form, const json& s) {
    CheckKeys(s, "DataSources", {"Name", "Inherited", "DataSet", "OnStateChange", "OnDataChange"});
    std::string name = Text(Member(s, "Name", "DataSources"), "DataSources.Name");
    const std::string& where = name;
    bool inherited = s.contains("Inherited") && Bool(s["Inherited"], where + ".Inherited");
    TDataSource* ds = nullptr;
    if (inherited) {
        ds = dynamic_cast<TDataSource*>(form.FindComponent(name));
        if (!ds) Fail(where, "the inherited data source is not in the form");
    } else {
        if (form.FindComponent(name)) Fail(where, "a component of that name already exists");
        ds = &form.Own<TDataSource>(&form, name);
    }
    if (s.contains("DataSet")) {
        std::string setName = Text(s["DataSet"], where + ".DataSet");
        auto* set = dynamic_cast<TDataSet*>(form.FindComponent(setName));
        if (!set) Fail(where + ".DataSet", "unknown data set '" + setName + "'");
        ds->SetDataSet(set);
    }
    if (s.contains("OnStateChange"))
        ds->OnStateChange = Bind<TNotifyEvent>(form, s["OnStateChange"], where + ".OnStateChange");
    if (s.contains("OnDataChange"))
        ds->OnDataChange = Bind<std::function<void(TObject*, TField*)>>(form, s["OnDataChange"], where + ".OnDataChange");
}

void LoadQuery(TForm& form, const json& q) {
    CheckKeys(q, "Queries", {"Name", "ReadOnly", "Table", "SQL", "Params", "Fields"});
    std::string name = Text(Member(q, "Name", "Queries"), "Queries.Name");
    const std::string& where = name;
    if (form.FindComponent(name)) Fail(where, "a component of that name already exists");
    auto& query = form.Own<TADOIBQuery>(&form, name);
    if (q.contains("ReadOnly")) query.SetReadOnly(Bool(q["ReadOnly"], where + ".ReadOnly"));
    if (q.contains("Table")) query.SetTableName(Text(q["Table"], where + ".Table"));
    if (q.contains("SQL")) query.SetSQL(Text(q["SQL"], where + ".SQL"));
    if (q.contains("Params")) {
        std::vector<std::string> params;
        if (!q["Params"].is_array()) Fail(where + ".Params", "a list is expected");
        for (const json& p : q["Params"]) params.push_back(Text(p, where + ".Params"));
        query.SetParams(std::move(params));
    }
    if (q.contains("Fields")) {
        std::vector<TQueryFieldDef> defs;
        if (!q["Fields"].is_array()) Fail(where + ".Fields", "a list is expected");
        for (const json& f : q["Fields"]) {
            CheckKeys(f, where + ".Fields", {"Name", "Type", "Size"});
            TQueryFieldDef def;
            def.name = Text(Member(f, "Name", where + ".Fields"), where + ".Fields.Name");
            def.type = Type(Member(f, "Type", where + "." + def.name), where + "." + def.name + ".Type");
            def.size = f.contains("Size") ? Int(f["Size"], where + "." + def.name + ".Size") : 0;
            defs.push_back(def);
        }
        query.SetFields(std::move(defs));
    }
}

}  // namespace

void LoadDataSetResource(TForm& form, const std::string& jsonText) {
    json doc;
    try {
        doc = json::parse(jsonText);
    } catch (const json::parse_error& e) {
        Fail("text", e.what());
    }
    CheckKeys(doc, "top level", {"Comment", "DataSets", "DataSources", "Queries"});
    for (const char* list : {"DataSets", "DataSources", "Queries"})
        if (doc.contains(list) && !doc[list].is_array()) Fail(list, "a list is expected");
    if (doc.contains("DataSets"))
        for (const json& d : doc["DataSets"]) LoadDataSet(form, d);
    if (doc.contains("DataSources"))
        for (const json& s : doc["DataSources"]) LoadDataSource(form, s);
    if (doc.contains("Queries"))
        for (const json& q : doc["Queries"]) LoadQuery(form, q);
}

}  // namespace hlv30512
