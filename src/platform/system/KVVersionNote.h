/* The version note that the component's own modules carry, as the platform's
   modules carry a version resource: an ELF note in section ".note.kv.version"
   with owner "KVVersion" whose descriptor holds the file version and the
   product version as four 16-bit parts each, most significant part first.
   Written by the note source that kv_add_version_note compiles into a module;
   read from loaded modules by ReadModuleVersion. Plain C: the note source is C. */
#ifndef KV_PLATFORM_SYSTEM_KVVERSIONNOTE_H
#define KV_PLATFORM_SYSTEM_KVVERSIONNOTE_H

#include <stdint.h>

#define KV_VERSION_NOTE_SECTION ".note.kv.version"
#define KV_VERSION_NOTE_OWNER "KVVersion"
#define KV_VERSION_NOTE_TYPE 1u

/* The descriptor. */
struct SKVVersionNoteDesc {
  uint16_t fileVersion[4];
  uint16_t productVersion[4];
};

/* One complete note: header, owner name padded to 4 bytes, descriptor. */
struct SKVVersionNote {
  uint32_t namesz; /* sizeof(KV_VERSION_NOTE_OWNER), NUL included */
  uint32_t descsz; /* sizeof(struct SKVVersionNoteDesc) */
  uint32_t type;   /* KV_VERSION_NOTE_TYPE */
  char name[12];
  struct SKVVersionNoteDesc desc;
};

#endif
