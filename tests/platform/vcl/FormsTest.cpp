#include "VclTestSupport.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using vcl_test::HeadlessTest;

// A form whose destroy handler reads what only the derived form holds.
class LedgerForm : public TForm {
public:
    LedgerForm(TComponent* owner, std::vector<std::string>& log) : TForm(owner), log_(log) {
        OnDestroy = [this](TObject*) {
            log_.push_back("OnDestroy " + *entry_ +
                           (ComponentState() & csDestroying ? " destroying" : ""));
        };
    }
    ~LedgerForm() override { log_.push_back("destructor"); }

private:
    std::vector<std::string>& log_;
    std::unique_ptr<std::string> entry_ = std::make_unique<std::string>("ledger");
};

TEST_F(HeadlessTest, OnDestroyRunsWhileTheDerivedFormIsWhole) {
    std::vector<std::string> log;
    const std::vector<std::string> expected{"OnDestroy ledger destroying", "destructor"};
    delete new LedgerForm(nullptr, log);
    EXPECT_EQ(log, expected);

    log.clear();
    auto owner = std::make_unique<TComponent>(nullptr);
    new LedgerForm(owner.get(), log);
    owner.reset();
    EXPECT_EQ(log, expected);
}

} // namespace
