#pragma once
// A field of a data set: one typed column (text of a maximum size, double,
// date-time, 32-bit integer; every one may be null) read and written in the
// current row of its set.
//
// - Reading gives the value of the current row: the edit buffer while the
//   set is in edit or insert state, the stored row otherwise; null when the
//   set is closed or empty. While the field's OnValidate runs, reading the
//   field gives the new value being stored.
// - Writing (SetValue, SetAs..., Clear, SetText) needs the set in edit or
//   insert state (EDatabaseError otherwise). The value is converted to the
//   field's type (EConvertError when it cannot be), checked against the size
//   of a text field and for valid UTF-8 (EDatabaseError naming the field),
//   then OnValidate runs
//   (an exception from it refuses the value: nothing is stored), then the
//   value is stored, OnChange runs and the controls are told.
// - Text() is the edit text, DisplayText() the shown text: OnGetText when
//   assigned (DisplayText tells which is asked), otherwise the value as text,
//   for DisplayText() in the field's DisplayFormat when it has one. SetText
//   runs OnSetText when assigned, otherwise converts the text by the field's
//   type (numbers and dates in the process-wide format settings); an empty
//   text clears the field.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/data/Component.h"
#include "platform/data/Value.h"
#include "platform/data/Export.h"

namespace hlv {

class TDataSet;
class TField;

using TFieldNotifyEvent = std::function<void(TField& Sender)>;
using TFieldGetTextEvent = std::function<void(TField& Sender, std::string& Text, bool DisplayText)>;
using TFieldSetTextEvent = std::function<void(TField& Sender, const std::string& Text)>;

class HLV_DATA_API TField : public TObject {
public:
    // Fields are made by their data set (TClientDataSet::AddField).
    TField(TDataSet& dataSet, std::string fieldName, TFieldType type, int size, int index);
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;

    TDataSet& DataSet() const { return *dataSet_; }
    const std::string& FieldName() const { return fieldName_; }
    TFieldType DataType() const { return type_; }
    // Maximum characters of a text field (0: no limit); 0 for the others.
    int Size() const { return size_; }
    // Position among the set's fields, from 0.
    int Index() const { return index_; }

    // The label shown in grid titles and messages; the field name when none was given.
    std::string DisplayLabel() const { return displayLabel_.empty() ? fieldName_ : displayLabel_; }
    void SetDisplayLabel(std::string label) { displayLabel_ = std::move(label); }
    // A number picture ("#,##0.00", see FormatSettings.h) for number fields, a
    // date picture ("dd/mm/yyyy", TDateTime::Format) for date fields.
    const std::string& DisplayFormat() const { return displayFormat_; }
    void SetDisplayFormat(std::string format) { displayFormat_ = std::move(format); }
    bool Visible() const { return visible_; }
    void SetVisible(bool v) { visible_ = v; }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool v) { readOnly_ = v; }
    int Tag() const { return tag_; }
    void SetTag(int t) { tag_ = t; }

    // ---- value of the current row
    bool IsNull() const;
    hlv::Value Value() const;
    void SetValue(const hlv::Value& v);
    void Clear();

    // Text: the value as text (numbers with the current decimal separator,
    // dates in the short date format); "" for null.
    std::string AsString() const;
    void SetAsString(const std::string& s);
    // Number: 0 for null; a text field's text read as a number.
    double AsFloat() const;
    void SetAsFloat(double d);
    // Date-time: TDateTime() for null; a text field's text read as a date.
    TDateTime AsDateTime() const;
    void SetAsDateTime(TDateTime d);
    // Integer: 0 for null; a number field rounded (halves away from zero).
    std::int32_t AsInteger() const;
    void SetAsInteger(std::int32_t i);

    // The value the row had when its edit began (as stored); null for a row
    // being inserted. In browse state, the stored value.
    hlv::Value OldValue() const;
    // The value in the current buffer (what Value() gives).
    hlv::Value NewValue() const { return Value(); }

    // ---- texts
    std::string DisplayText() const;
    std::string Text() const;
    void SetText(const std::string& text);

    // Asks the data-aware control bound to this field's set (through its data
    // sources) to select this field and take the focus; nothing when none does.
    void FocusControl();

    // ---- events
    TFieldGetTextEvent OnGetText;
    TFieldSetTextEvent OnSetText;
    TFieldNotifyEvent OnValidate;
    TFieldNotifyEvent OnChange;

private:
    friend class TDataSet;
    std::string DefaultText(bool displayText) const;
    // Converts v to the field's type; throws EConvertError / EDatabaseError.
    hlv::Value Coerce(const hlv::Value& v) const;

    TDataSet* dataSet_;
    std::string fieldName_;
    TFieldType type_;
    int size_;
    int index_;
    std::string displayLabel_;
    std::string displayFormat_;
    bool visible_ = true;
    bool readOnly_ = false;
    int tag_ = 0;
    // The new value while OnValidate runs.
    std::optional<hlv::Value> validating_;
};

// Classic per-type names, for declarations that read as the toolkit's.
using TStringField = TField;
using TFloatField = TField;
using TDateTimeField = TField;
using TIntegerField = TField;

}  // namespace hlv
