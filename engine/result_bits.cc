/*
 * Collapses a combination of outcome bits into one status through a chain of early returns.
 */
#include "engine/result_bits.h"

STATUS StatusOfBits(unsigned short bits) {
  if (bits == 0) return STATUS_SKIPPED;
  if (bits & FF_NEW) return STATUS_NEW;
  if (bits & FF_DELETED) return STATUS_DELETED;
  if (bits & FF_CHANGED) {
    if (bits & FF_REPAIRABLE) return STATUS_REPAIRABLE;
    if (bits & FF_SUSPICIOUS) return STATUS_SUSPICIOUS;
    return STATUS_NON_REPAIR;
  }
  // Needs both bits: 0x201 gives STATUS_ATTRIBUTES, while 0x200 alone falls through to
  // STATUS_SKIPPED.
  if ((bits & FF_ATTRIBUTES) && (bits & FF_SAME)) return STATUS_ATTRIBUTES;
  if (bits & FF_HIDDEN) return STATUS_HIDDEN;
  if (bits & FF_SAME) return STATUS_OK;
  return STATUS_SKIPPED;
}
