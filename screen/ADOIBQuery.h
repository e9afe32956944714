#pragma once
// The screen's database query component. The screen declares one
// (qryTipoOper, a read-only query of one operation type by its code) and
// never opens it: every list comes from the application server. It keeps
// its declaration so the resource stays complete; it has no way to run.

#include <string>
#include <vector>

#include "platform/data/Component.h"
#include "platform/data/Value.h"

struct TQueryFieldDef {
    std::string name;
    hlv::TFieldType type = hlv::TFieldType::ftString;
    int size = 0;
};

class TADOIBQuery : public hlv::TComponent {
public:
    using hlv::TComponent::TComponent;

    const std::string& SQL() const { return sql_; }
    void SetSQL(std::string sql) { sql_ = std::move(sql); }
    const std::string& TableName() const { return table_; }
    void SetTableName(std::string t) { table_ = std::move(t); }
    const std::vector<std::string>& Params() const { return params_; }
    void SetParams(std::vector<std::string> p) { params_ = std::move(p); }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool v) { readOnly_ = v; }
    const std::vector<TQueryFieldDef>& Fields() const { return fields_; }
    void SetFields(std::vector<TQueryFieldDef> f) { fields_ = std::move(f); }
    bool Active() const { return false; }

private:
    std::string sql_;
    std::string table_;
    std::vector<std::string> params_;
    bool readOnly_ = true;
    std::vector<TQueryFieldDef> fields_;
};
