#pragma once

// Where screenshots are received from: the system screenshot tool's folder or a folder the user chose.
enum class ReceivingMode { system, custom };
