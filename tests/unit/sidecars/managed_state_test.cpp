// Shell-wide state by type: one value per type, and the fatal texts of a misuse.
#include <gtest/gtest.h>

#include "sidecars/record.hpp"
#include "webhost/app.hpp"

namespace {

namespace webhost = framewell_desktop::webhost;
using framewell_desktop::Sidecars;

// The full name checked here is the same text that both fatal messages in the death tests below
// quote.
TEST(ManagedState, TheRecordIsFoundByItsTypeAndNamedByItsFullName) {
  EXPECT_EQ(webhost::type_full_name<Sidecars>(), "framewell_desktop::Sidecars");
  webhost::AppBuilder builder = webhost::new_app_builder();
  webhost::register_managed_state(builder, Sidecars{});
  const webhost::AppHandle app = webhost::make_engineless_app_handle(std::move(builder), {});
  Sidecars& first = webhost::get_managed_state<Sidecars>(app);
  EXPECT_EQ(&first, &webhost::get_managed_state<Sidecars>(app));  // one value, kept in place
}

// The second registration runs inside the child process that EXPECT_EXIT starts, and the test
// passes only when exit code 101 and the message both match.
TEST(ManagedStateDeathTest, SecondRegistrationOfTheSameTypeIsFatal) {
  webhost::AppBuilder builder = webhost::new_app_builder();
  webhost::register_managed_state(builder, Sidecars{});
  EXPECT_EXIT(webhost::register_managed_state(builder, Sidecars{}), testing::ExitedWithCode(101),
              "state for type 'framewell_desktop::Sidecars' is already being managed");
}

// No registration happens before the lookup, so the very first get_managed_state call is the
// misuse. The pattern is a regular expression, which is why the parentheses of state() and
// manage() are escaped.
TEST(ManagedStateDeathTest, LookupBeforeRegistrationIsFatal) {
  const webhost::AppHandle app = webhost::make_engineless_app_handle(webhost::new_app_builder(), {});
  EXPECT_EXIT(webhost::get_managed_state<Sidecars>(app), testing::ExitedWithCode(101),
              "state\\(\\) called before manage\\(\\) for framewell_desktop::Sidecars");
}

}  // namespace
