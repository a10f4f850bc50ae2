// The text "/?" prints: the switches and what they do.
#pragma once

extern const char kUsageText[];
