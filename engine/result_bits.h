// The outcome bits of the per-file work, the companion check and the deleted
// file check, and the STATUS the progress callback gets for them.
#pragma once

#include "engine/engine.h"

const unsigned short FF_SAME = 0x01;         // signed and unchanged / recorded
const unsigned short FF_CHANGED = 0x02;      // signature differs
const unsigned short FF_REPAIRABLE = 0x04;   // changed; repair can rebuild it
const unsigned short FF_SUSPICIOUS = 0x08;   // changed; classified suspicious
const unsigned short FF_NON_REPAIR = 0x10;   // changed; no repair possible
const unsigned short FF_DELETED = 0x20;      // recorded file no longer exists
const unsigned short FF_NEW = 0x40;          // not in the fingerprint database
const unsigned short FF_HIDDEN = 0x80;       // has a companion file
const unsigned short FF_ATTRIBUTES = 0x200;  // content unchanged, attributes changed

// The first matching rule decides: nothing examined, new, deleted, changed
// (repairable, suspicious, otherwise beyond repair), attributes, hidden,
// unchanged.
STATUS StatusOfBits(unsigned short bits);
