#include "platform/data/Field.h"

#include <cmath>
#include <limits>

#include "platform/data/DataError.h"
#include "platform/data/DataSet.h"
#include "platform/data/FormatSettings.h"

namespace hlv {

namespace {

std::int32_t RoundToInt32(double d, const std::string& fieldName) {
    if (!std::isfinite(d)) throw EConvertError("Campo '" + fieldName + "': o número não é finito.");
    const double r = std::round(d);  // halves away from zero
    if (r < std::numeric_limits<std::int32_t>::min() || r > std::numeric_limits<std::int32_t>::max())
        throw EConvertError("Campo '" + fieldName + "': " + FloatToStr(d) + " está fora da faixa dos inteiros.");
    return static_cast<std::int32_t>(r);
}

[[noreturn]] void CannotRead(const TField& f, const char* as) {
    throw EConvertError("Campo '" + f.FieldName() + "' do tipo " + FieldTypeName(f.DataType()) +
                        " não pode ser lido como " + as + ".");
}

}  // namespace

TField::TField(TDataSet& dataSet, std::string fieldName, TFieldType type, int size, int index)
    : dataSet_(&dataSet),
      fieldName_(std::move(fieldName)),
      type_(type),
      size_(type == TFieldType::ftString ? size : 0),
      index_(index) {}

hlv::Value TField::Value() const {
    if (validating_ && dataSet_->DisplayRecordOverride() < 0) return *validating_;
    return dataSet_->ReadFieldValue(*this);
}

bool TField::IsNull() const { return Value().IsNull(); }

void TField::SetValue(const hlv::Value& v) { dataSet_->SetFieldValue(*this, v); }

void TField::Clear() { SetValue(Null{}); }

hlv::Value TField::OldValue() const { return dataSet_->ReadOldFieldValue(*this); }

hlv::Value TField::Coerce(const hlv::Value& v) const {
    if (v.IsNull()) return v;
    switch (type_) {
        case TFieldType::ftString:
            if (v.IsString()) return v;
            if (v.IsDouble()) return FloatToStr(v.AsDouble());
            if (v.IsInteger()) return std::to_string(v.AsInteger());
            return DateTimeToStr(v.AsDateTime());
        case TFieldType::ftFloat:
            if (v.IsDouble()) {
                if (!std::isfinite(v.AsDouble()))
                    throw EConvertError("Campo '" + fieldName_ + "': o número não é finito.");
                return v;
            }
            if (v.IsInteger()) return static_cast<double>(v.AsInteger());
            if (v.IsString()) return v.AsString().empty() ? hlv::Value() : hlv::Value(StrToFloat(v.AsString()));
            CannotRead(*this, "a date");
        case TFieldType::ftDateTime:
            if (v.IsDateTime()) return v;
            if (v.IsString()) return v.AsString().empty() ? hlv::Value() : hlv::Value(StrToDateTime(v.AsString()));
            CannotRead(*this, "a number");
        case TFieldType::ftInteger:
            if (v.IsInteger()) return v;
            if (v.IsDouble()) return RoundToInt32(v.AsDouble(), fieldName_);
            if (v.IsString()) return v.AsString().empty() ? hlv::Value() : hlv::Value(StrToInt(v.AsString()));
            CannotRead(*this, "a date");
    }
    return v;
}

std::string TField::AsString() const {
    const hlv::Value v = Value();
    if (v.IsNull()) return {};
    if (v.IsString()) return v.AsString();
    if (v.IsDouble()) return FloatToStr(v.AsDouble());
    if (v.IsInteger()) return std::to_string(v.AsInteger());
    return DateTimeToStr(v.AsDateTime());
}

void TField::SetAsString(const std::string& s) {
    // An empty text stored in a number or date field is no value at all.
    if (s.empty() && type_ != TFieldType::ftString) {
        Clear();
        return;
    }
    SetValue(hlv::Value(s));
}

double TField::AsFloat() const {
    const hlv::Value v = Value();
    if (v.IsNull()) return 0;
    if (v.IsDouble()) return v.AsDouble();
    if (v.IsInteger()) return v.AsInteger();
    if (v.IsString()) return StrToFloat(v.AsString());
    CannotRead(*this, "a number");
}

void TField::SetAsFloat(double d) { SetValue(hlv::Value(d)); }

TDateTime TField::AsDateTime() const {
    const hlv::Value v = Value();
    if (v.IsNull()) return TDateTime();
    if (v.IsDateTime()) return v.AsDateTime();
    if (v.IsString()) return StrToDateTime(v.AsString());
    CannotRead(*this, "a date");
}

void TField::SetAsDateTime(TDateTime d) { SetValue(hlv::Value(d)); }

std::int32_t TField::AsInteger() const {
    const hlv::Value v = Value();
    if (v.IsNull()) return 0;
    if (v.IsInteger()) return v.AsInteger();
    if (v.IsDouble()) return RoundToInt32(v.AsDouble(), fieldName_);
    if (v.IsString()) return StrToInt(v.AsString());
    CannotRead(*this, "an integer");
}

void TField::SetAsInteger(std::int32_t i) { SetValue(hlv::Value(i)); }

std::string TField::DefaultText(bool displayText) const {
    const hlv::Value v = Value();
    if (v.IsNull()) return {};
    if (displayText && !displayFormat_.empty()) {
        if (v.IsDouble()) return FormatFloat(displayFormat_, v.AsDouble());
        if (v.IsInteger()) return FormatFloat(displayFormat_, v.AsInteger());
        if (v.IsDateTime()) return v.AsDateTime().Format(displayFormat_);
    }
    return AsString();
}

std::string TField::DisplayText() const {
    if (OnGetText) {
        std::string text;
        OnGetText(const_cast<TField&>(*this), text, true);
        return text;
    }
    return DefaultText(true);
}

std::string TField::Text() const {
    if (OnGetText) {
        std::string text;
        OnGetText(const_cast<TField&>(*this), text, false);
        return text;
    }
    return DefaultText(false);
}

void TField::SetText(const std::string& text) {
    if (OnSetText) {
        OnSetText(*this, text);
        return;
    }
    if (text.empty()) Clear();
    else SetAsString(text);
}

void TField::FocusControl() { dataSet_->NotifyFocusField(*this); }

}  // namespace hlv
