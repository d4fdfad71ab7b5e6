// Exceptions of the JSON document and tree view components. The document raises none of them
// itself; the tree view raises EUnknownJsonValueDescendant for a value of no known kind.
#pragma once

#include <stdexcept>

class EJSONDocument : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class EUnknownJsonValueDescendant : public EJSONDocument {
public:
    EUnknownJsonValueDescendant();
};
