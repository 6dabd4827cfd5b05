#pragma once

// The application's registration as a program the desktop starts when the
// user logs in. The settings window reads and changes it through this seam,
// which tests replace.
class LoginItem {
public:
    enum class Status { notRegistered, enabled, requiresApproval, notFound };

    virtual ~LoginItem() = default;

    // What the desktop will do at the next login; never fails.
    virtual Status status() const = 0;
    // Each throws a std::exception whose description is a user text when the
    // change cannot be made.
    virtual void registerItem() = 0;
    virtual void unregisterItem() = 0;
    // Shows where the user approves programs started at login.
    virtual void openSystemSettings() = 0;
};
