/*
 * Builds a form over one table record. addField picks a binding and an editor from the field's
 * type and points the editor at the binding's value. bindings_ owns every binding, in the order
 * the fields were added. loadFields copies the record into the variables and storeFields copies
 * them back. The editors are meant to run between these two calls.
 */
#include "wnbio/recordform.h"

#include "wnbio/fieldinput.h"

// The integer read from the field is narrowed to 32 bits.
void IntegerBinding::load() { value = static_cast<std::int32_t>(field_.getInteger()); }

void LogicalBinding::load() { value = field_.getLogical(); }

RecordForm::RecordForm(DataBase& table, int foreground, int background)
    : Form(foreground, background), table_(table) {}

void RecordForm::addField(std::string_view name, std::string_view label, int x, int y) {
    // Reading the field comes first, so a missing field throws before any binding or editor
    // exists.
    DataField field = table_.field(name);
    std::unique_ptr<FieldBinding> binding;
    std::unique_ptr<InputObject> input;
    if (field.type() == 'L') {
        auto logical = std::make_unique<LogicalBinding>(field);
        input = std::make_unique<LogicalInput>(logical->value);
        // The editor refers to logical->value. Moving the unique_ptr into binding and then into
        // bindings_ hands over ownership and does not move the object, so the reference stays
        // valid.
        binding = std::move(logical);
    } else if (field.type() == 'N' && field.decimals() > 0) {
        auto real = std::make_unique<RealBinding>(field);
        input = std::make_unique<RealInput>(real->value, field.width(), field.decimals());
        binding = std::move(real);
    } else if (field.type() == 'N') {
        auto integer = std::make_unique<IntegerBinding>(field);
        input = std::make_unique<IntegerInput>(integer->value, field.width());
        binding = std::move(integer);
    } else {
        auto text = std::make_unique<TextBinding>(field);
        input = std::make_unique<TextInput>(text->value, field.width());
        binding = std::move(text);
    }
    bindings_.push_back(std::move(binding));
    addItem(std::move(input), label, x, y);
}

void RecordForm::loadFields() {
    // Copies run in the order the fields were added.
    for (auto& binding : bindings_) binding->load();
}

void RecordForm::storeFields() {
    for (auto& binding : bindings_) binding->store();
}
