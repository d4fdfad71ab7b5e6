// EInvalidCast: the failure of a class-tested conversion of a JSON value, raised when the
// service's reply holds a member or element of another JSON kind than the reader expects.
// Nothing in the program catches it; the application's error box shows what().
#pragma once

#include <stdexcept>

class EInvalidCast : public std::runtime_error {
public:
    EInvalidCast() : std::runtime_error("Invalid class typecast") {}
};
