#include "hud/hud_name.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// The name offered at the first start keeps what a name may hold of the login name.
TEST(HudName, SuggestionIsTheLoginNameMadeSafe) {
  const struct {
    const char* login;
    const char* name;
  } cases[] = {
      {"alice", "alice"},
      {"jean paul", "jeanpaul"},
      {"a.b-c_d", "a.b-c_d"},
      {"\xc3\xbc"
       "ber;rm -rf",
       "berrm-rf"},
      {"averyveryverylongloginname", "averyveryverylo"},
      {"", "Player"},
      {"!!!", "Player"},
      {nullptr, "Player"},
  };
  for (const auto& c : cases) {
    char name[16];
    hud_name_suggestion(c.login, name, sizeof(name));
    EXPECT_EQ(std::string(name), c.name) << (c.login ? c.login : "(none)");
  }
}

} // namespace
