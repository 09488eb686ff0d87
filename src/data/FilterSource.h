#pragma once

#include "data/FieldType.h"

#include <QString>
#include <QVariant>

// What a filter expression needs from a dataset: its fields when the text is
// parsed, and the values of one record when it is evaluated.

class FilterFieldSource
{
public:
    virtual ~FilterFieldSource() = default;
    // Index of a field by name without regard to case. For an unknown name it
    // throws the dataset's field-not-found EDatabaseError; the filter passes
    // that error on unchanged.
    virtual int filterFieldIndex(const QString& name) const = 0;
    virtual TFieldType filterFieldType(int index) const = 0;
};

// One record as the filter sees it.
class FilterRecord
{
public:
    virtual ~FilterRecord() = default;
    // The value of a field in the form of its type (FieldType.h); null is an
    // invalid QVariant.
    virtual QVariant filterValue(int index) const = 0;
};
