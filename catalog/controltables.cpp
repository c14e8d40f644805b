/*
 * Adds each field spec to a table about to be created, in the spec list's order.
 */
#include "catalog/controltables.h"

#include "wnbbase/database.h"

void addFields(DataBase& table, TableFields fields) {
    for (const FieldSpec& field : fields) table.addField(field.name, field.type, field.width, field.decimals);
}
