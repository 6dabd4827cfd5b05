#pragma once

#include "NativeHost.h"

#include <functional>
#include <memory>

// Makes the host of this connection, its answers going to `output`; throws
// when the exchange folders cannot be prepared.
using HostFactory = std::function<std::unique_ptr<NativeHost>(NativeHost::Output output)>;

// The whole life of the host process: language choice, folders, the request
// pump, serving frames from `input` and answering on `output`, clean-up.
// Returns the exit status: 0 after the input ended or a frame was refused,
// 1 when the host cannot be started, whatever the reason (nothing is written then).
int runRelay(int input, int output, const HostFactory& makeHost);

// The same over the data folder the environment names.
int runRelay(int input, int output);

// Copies the application's language choice into VORLANE_LANGUAGE unless the
// variable is already set (even empty), so the host's texts follow the app.
void adoptApplicationLanguage();
