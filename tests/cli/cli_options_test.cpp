#include <gtest/gtest.h>

#include "cli/cli_options.h"

TEST(CliOptions, AddressAndPort) {
    const struct {
        const char* text;
        bool valid;
        const char* address;
        int port;
    } cases[] = {
        {"127.0.0.1:9000", true, "127.0.0.1", 9000},  {"0.0.0.0:0", true, "0.0.0.0", 0},
        {"10.1.2.3:65535", true, "10.1.2.3", 65535},  {"127.0.0.1:65536", false, "", 0},
        {"127.0.0.1", false, "", 0},                  {"127.0.0.1:", false, "", 0},
        {":9000", false, "", 0},                      {"127.1:9000", false, "", 0},
        {"0x7f.0.0.1:9000", false, "", 0},            {"256.0.0.1:9000", false, "", 0},
        {"localhost:9000", false, "", 0},             {"127.0.0.1:+80", false, "", 0},
        {"127.0.0.1:-1", false, "", 0},               {" 127.0.0.1:80", false, "", 0},
    };
    for (const auto& c : cases) {
        const auto parsed = ParseAddressPort(c.text);
        ASSERT_EQ(parsed.has_value(), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(parsed->address, c.address);
            EXPECT_EQ(parsed->port, c.port);
        }
    }
}

TEST(CliOptions, NumbersInRange) {
    EXPECT_EQ(ParseBoundedInt("0", 0, 1000), 0);
    EXPECT_EQ(ParseBoundedInt("1000", 0, 1000), 1000);
    EXPECT_EQ(ParseBoundedInt("007", 0, 1000), 7);
    for (const char* bad : {"1001", "-1", "", "1e3", "12a", " 5", "99999999999"})
        EXPECT_FALSE(ParseBoundedInt(bad, 0, 1000).has_value()) << bad;

    EXPECT_EQ(ParseDuration("2.5"), 2.5);
    for (const char* bad : {"0", "-1", "abc", "1s", "", "inf", "nan", "1e99"})
        EXPECT_FALSE(ParseDuration(bad).has_value()) << bad;
}
