// A form over the fields of a table's current record: one editor per field,
// chosen by the field's type, and the values copied in and out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "wnbbase/database.h"
#include "wnbio/form.h"

// One field of the current record and the variable its editor edits.
class FieldBinding {
public:
    explicit FieldBinding(DataField field) : field_(field) {}
    virtual ~FieldBinding() = default;

    // Field to variable.
    virtual void load() = 0;
    // Variable to field.
    virtual void store() = 0;

protected:
    DataField field_;
};

class TextBinding : public FieldBinding {
public:
    using FieldBinding::FieldBinding;
    void load() override { value = field_.getText(2); }
    void store() override { field_.setText(std::string_view(value)); }
    std::string value;
};

class IntegerBinding : public FieldBinding {
public:
    using FieldBinding::FieldBinding;
    void load() override;
    void store() override { field_.setInteger(value); }
    std::int32_t value = 0;
};

class RealBinding : public FieldBinding {
public:
    using FieldBinding::FieldBinding;
    void load() override { value = field_.getReal(); }
    void store() override { field_.setReal(value); }
    double value = 0;
};

class LogicalBinding : public FieldBinding {
public:
    using FieldBinding::FieldBinding;
    void load() override;
    void store() override { field_.setText(std::string_view(value ? "Y" : "N")); }
    bool value = false;
};

class RecordForm : public Form {
public:
    // The table must be open when fields are added.
    RecordForm(DataBase& table, int foreground = 4, int background = 7);

    // Adds an editor for the field: yes/no for L, a number for N (with
    // decimals or whole), text for any other type. Raises the table layer's
    // error for a closed table or a missing field, adding nothing.
    void addField(std::string_view name, std::string_view label, int x, int y);
    // The current record's values into the editors' variables.
    void loadFields();
    // The variables into the current record.
    void storeFields();

private:
    DataBase& table_;
    std::vector<std::unique_ptr<FieldBinding>> bindings_;
};
