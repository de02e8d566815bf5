#pragma once

#include "core/store/kundensatz.h"

#include <QString>
#include <QVariantList>

// How a customer record travels to and from the table Kunden.
namespace sqlrow {

// The ten column values in column order, nulls for null texts and dates.
QVariantList values(const Kundensatz& k);
// SELECT of every row, all columns in column order, in ascending ID.
QString selectAllSql();
// INSERT of one row with the ten values bound in column order.
QString insertSql();

} // namespace sqlrow
