// An environment variable set (or cleared) for one scope, with its old value put back at the end.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace tessavon::setup::testing_support {

class ScopedVariable {
public:
    // A null `value` clears the variable.
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedVariable() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace tessavon::setup::testing_support
