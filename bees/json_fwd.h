// The JSON value of the platform client, declared without the JSON library's
// definitions: a header that only passes values along includes this one, a
// file that builds or reads values bees/json_text.h.
#pragma once

#include <nlohmann/json_fwd.hpp>

namespace tarvo::bees {

// Object members keep the order they were added in.
using Json = nlohmann::ordered_json;

}  // namespace tarvo::bees
