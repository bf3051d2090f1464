// Requests shared by the table library's tests.
#pragma once

#include "inputs.h"

namespace batch {

// terravel-batch's requests before a table had to name every input: the
// window's default for each input without a column.
inline Requests withDefaults() {
    Requests requests;
    requests.defaults = true;
    return requests;
}

}  // namespace batch
