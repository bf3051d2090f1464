// Helpers shared by the table library's tests.
#pragma once

#include <algorithm>
#include <memory>
#include <string_view>

#include "inputs.h"
#include "table_reader.h"

namespace batch {

// terravel-batch's requests before a table had to name every input: the
// window's default for each input without a column.
inline Requests withDefaults() {
    Requests requests;
    requests.defaults = true;
    return requests;
}

// A reader's source that hands out `text` (which must outlive it) as asked.
inline CsvSource stringSource(std::string_view text) {
    auto at = std::make_shared<std::size_t>(0);
    return [text, at](char* data, std::size_t size) {
        const std::size_t count = std::min(size, text.size() - *at);
        text.copy(data, count, *at);
        *at += count;
        return count;
    };
}

}  // namespace batch
