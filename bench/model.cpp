// The plain model of the rewrite, as a filter: standard input to standard
// output, for checking other builds' output against it.
#include <iostream>
#include <iterator>
#include <string>

#include "../tests/model.h"

int main()
{
    std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    std::cout << model(text);
}
