#include <gtest/gtest.h>

#include <clocale>

int main(int argc, char** argv)
{
    // Display widths (wcwidth) are only defined under a UTF-8 locale.
    std::setlocale(LC_ALL, "C.UTF-8");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
