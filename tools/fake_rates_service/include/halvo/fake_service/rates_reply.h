// Replies of the local rates service: a realistic one, and generated ones of a given size for
// trying large replies. Pure functions over UTF-8 text; they cannot fail.
#pragma once

#include <cstddef>
#include <string>

namespace halvo::fake {

// "total", "items" with the 17 catalogued slugs in the service's order, prices as strings,
// Persian update times, and a few slugs the tool does not know.
std::string realisticReply();

// A valid rates reply of about `bytes` bytes, every entry with a catalogued slug.
std::string recordReply(std::size_t bytes);

// A valid rates reply of about `bytes` bytes shaped like the live one: each item has a slug
// (some unknown to the tool), a Persian title, a price, a Persian time and a nested change object.
std::string ratesLikeReply(std::size_t bytes);

// A valid rates reply of about `bytes` bytes, mostly numbers in nested arrays.
std::string numberReply(std::size_t bytes);

} // namespace halvo::fake
