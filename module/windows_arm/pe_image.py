#!/usr/bin/python3
"""The Windows CE DLL's PE image, written from its ELF link (wince.ld).

No Debian tool writes ARM PE images (machine 0x1C0): the DLL is linked by
arm-none-eabi-ld at its preferred base with --emit-relocs, and this script
writes the same bytes at the same addresses as a PE image: the headers, one
section for each of the ELF image's, the import directory after the import
address table that the link laid out, the export directory of the .def
file, the resources of a .res file (llvm-windres) and the base relocations
of every absolute address the link recorded. It refuses what a CE loader
could not move or would not run: Thumb code, relocations it cannot carry,
sections it does not know.

  pe_image.py thunks IMPORTS.def OUT.S
      the import thunks and address table slots, one section each, so that
      the link keeps those of the functions called;
  pe_image.py image --elf ELF --exports DEF --imports DEF --resources RES
                    --subsystem-version 5.0 --out DLL
"""

import argparse
import struct
import sys

PAGE = 0x1000
FILE_ALIGNMENT = 0x200
IMAGE_FILE_MACHINE_ARM = 0x1C0
SUBSYSTEM_WINDOWS_CE_GUI = 9

# The ELF image's sections as PE sections, in this order, with their
# characteristics: code, read-only data, data, and the import address table
# with the import directory after it.
ELF_SECTIONS = {
    ".text": 0x60000020,  # code, execute, read
    ".rdata": 0x40000040,  # initialised data, read
    ".data": 0xC0000040,  # initialised data, read, write
    ".idata": 0xC0000040,
}
EDATA, RSRC, RELOC = 0x40000040, 0x40000040, 0x42000040  # the last discardable

# ARM relocation types: those that give an absolute address, which a base
# relocation must move, and those that are relative or mark an instruction.
ABSOLUTE_RELOCATIONS = {2: "R_ARM_ABS32", 38: "R_ARM_TARGET1"}
RELATIVE_RELOCATIONS = {0: "R_ARM_NONE", 1: "R_ARM_PC24", 3: "R_ARM_REL32", 28: "R_ARM_CALL", 29: "R_ARM_JUMP24",
                        40: "R_ARM_V4BX"}

IMAGE_REL_BASED_ABSOLUTE, IMAGE_REL_BASED_HIGHLOW = 0, 3


class Refused(Exception):
    pass


def align(value, to):
    return (value + to - 1) // to * to


# --------------------------------------------------------------------------
# .def files


def read_def(path):
    """(library name, [(name, ordinal or None, local name)]) of LIBRARY and
    EXPORTS; "LOCAL = NAME" imports NAME under another name in the link."""
    library, names, in_exports = None, [], False
    with open(path, encoding="ascii") as f:
        for raw in f:
            line = raw.split(";", 1)[0].strip()
            if not line:
                continue
            words = line.split()
            if words[0] == "LIBRARY":
                library = words[1]
            elif words[0] == "EXPORTS":
                in_exports = True
            elif in_exports and len(words) == 1:
                names.append((words[0], None, words[0]))
            elif in_exports and len(words) == 2 and words[1].startswith("@") and words[1][1:].isdigit():
                names.append((words[0], int(words[1][1:]), words[0]))
            elif in_exports and len(words) == 3 and words[1] == "=":
                names.append((words[2], None, words[0]))
            else:
                raise Refused(f"{path}: cannot read '{line}'")
    if library is None:
        raise Refused(f"{path}: no LIBRARY line")
    return library, names


def write_thunks(def_path, out_path):
    library, names = read_def(def_path)
    lines = [f"@ Import thunks for {library}, from {def_path.rsplit('/', 1)[-1]} (pe_image.py thunks).",
             "@ Each jumps through its address table slot with bx, so the function may",
             "@ be ARM or Thumb code.", ".syntax unified", ".arm"]
    for _, _, name in names:
        lines += [
            f".section .text.import.{name},\"ax\",%progbits",
            ".p2align 2",
            f".globl {name}",
            f".type {name}, %function",
            f"{name}:",
            f"    ldr ip, .Lslot_{name}",
            "    ldr ip, [ip]",
            "    bx  ip",
            f".Lslot_{name}:",
            f"    .word __imp_{name}",
            f".size {name}, . - {name}",
            f".section .iat.{name},\"aw\",%progbits",
            ".p2align 2",
            f".globl __imp_{name}",
            f".type __imp_{name}, %object",
            f"__imp_{name}:",
            "    .word 0",
            f".size __imp_{name}, 4",
        ]
    with open(out_path, "w", encoding="ascii") as f:
        f.write("\n".join(lines) + "\n")


# --------------------------------------------------------------------------
# The ELF image


class Elf:
    def __init__(self, data):
        self.data = data
        if data[:4] != b"\x7fELF" or data[4] != 1 or data[5] != 1:
            raise Refused("not a 32-bit little-endian ELF file")
        (self.type, self.machine, _, self.entry, _, shoff, self.flags, _, _, _, shentsize, shnum,
         shstrndx) = struct.unpack_from("<HHIIIIIHHHHHH", data, 16)
        if self.machine != 40 or self.type != 2:
            raise Refused("not an ARM executable ELF image")
        self.sections = []
        for k in range(shnum):
            fields = struct.unpack_from("<IIIIIIIIII", data, shoff + k * shentsize)
            self.sections.append(dict(zip(
                ("name", "type", "flags", "addr", "offset", "size", "link", "info", "addralign", "entsize"), fields)))
        names = self.sections[shstrndx]
        for s in self.sections:
            s["name"] = self.string(names, s["name"])
        symtab = next((s for s in self.sections if s["type"] == 2), None)
        if symtab is None:
            raise Refused("the ELF image has no symbol table")
        self.symtab = symtab
        self.symbols = []
        strings = self.sections[symtab["link"]]
        for k in range(symtab["size"] // 16):
            name, value, size, info, _, shndx = struct.unpack_from("<IIIBBH", data, symtab["offset"] + 16 * k)
            self.symbols.append({"name": self.string(strings, name), "value": value, "size": size,
                                 "bind": info >> 4, "type": info & 15, "shndx": shndx})

    def string(self, section, offset):
        start = section["offset"] + offset
        return self.data[start:self.data.index(b"\0", start)].decode("ascii")

    def contents(self, section):
        if section["type"] == 8:  # NOBITS
            return bytes(section["size"])
        return self.data[section["offset"]:section["offset"] + section["size"]]

    def symbol(self, name):
        found = [s for s in self.symbols if s["name"] == name and s["shndx"] != 0]
        if len(found) != 1:
            raise Refused(f"the ELF image defines {name} {len(found)} times, not once")
        return found[0]

    def relocations(self):
        """(address, type, symbol) of every relocation of an allocated section."""
        for rel in self.sections:
            if rel["type"] == 4:
                raise Refused(f"{rel['name']}: RELA relocations (ARM uses REL)")
            if rel["type"] != 9 or not self.sections[rel["info"]]["flags"] & 2:
                continue
            if self.sections[rel["link"]] is not self.symtab:
                raise Refused(f"{rel['name']}: relocations against another symbol table")
            for k in range(rel["size"] // 8):
                offset, info = struct.unpack_from("<II", self.data, rel["offset"] + 8 * k)
                yield offset, info & 0xFF, self.symbols[info >> 8]


def check_arm_state(elf):
    """ARM-state code for an EABI soft-float processor, and no Thumb code."""
    if elf.flags >> 24 != 5:
        raise Refused(f"not an EABI version 5 image (flags {elf.flags:#x})")
    if elf.flags & 0x400:
        raise Refused("built for hardware floating point")
    for s in elf.symbols:
        if s["name"] == "$t" or s["name"].startswith("$t."):
            raise Refused(f"Thumb code at {s['value']:#x}")
        if s["type"] == 2 and s["value"] & 1:
            raise Refused(f"{s['name']} is a Thumb function")


# --------------------------------------------------------------------------
# The PE image's parts


def base_relocations(elf, image_base, layout):
    """The .reloc section: a HIGHLOW entry for every absolute address."""
    sites = set()
    for address, kind, symbol in elf.relocations():
        if kind in RELATIVE_RELOCATIONS:
            continue
        if kind not in ABSOLUTE_RELOCATIONS:
            raise Refused(f"relocation type {kind} at {address:#x} ({symbol['name'] or 'a section'}): "
                          "no base relocation moves it")
        if symbol["shndx"] == 0:
            raise Refused(f"{symbol['name']} at {address:#x} is undefined")
        if symbol["shndx"] == 0xFFF1:  # an absolute value stays where it is
            continue
        if address % 4 or not any(start <= address - image_base < end - 3 for start, end in layout):
            raise Refused(f"an absolute address at {address:#x}, outside the image or unaligned")
        sites.add(address - image_base)
    blocks = bytearray()
    pages = sorted({rva & ~(PAGE - 1) for rva in sites})
    for page in pages:
        entries = [IMAGE_REL_BASED_HIGHLOW << 12 | (rva - page) for rva in sorted(sites) if rva & ~(PAGE - 1) == page]
        if len(entries) % 2:
            entries.append(IMAGE_REL_BASED_ABSOLUTE << 12)
        blocks += struct.pack("<II", page, 8 + 2 * len(entries)) + struct.pack(f"<{len(entries)}H", *entries)
    return bytes(blocks), len(sites)


def c_string(text):
    return text.encode("ascii") + b"\0"


def dll_name(library):
    return library if "." in library else library + ".dll"


def import_directory(elf, imports_def, idata, image_base):
    """The import address table's slots filled and the directory appended."""
    library, names = read_def(imports_def)
    imported_as = {local: name for name, _, local in names}
    slots = sorted((s for s in elf.symbols if s["name"].startswith("__imp_") and s["shndx"] != 0),
                   key=lambda s: s["value"])
    table_rva = idata["addr"] - image_base
    for k, s in enumerate(slots):
        if s["value"] != idata["addr"] + 4 * k:
            raise Refused(f"{s['name']} is not slot {k} of the import address table")
        if s["name"][6:] not in imported_as:
            raise Refused(f"{s['name'][6:]} is not a function of {imports_def}")
    table = bytearray(elf.contents(idata))
    if len(table) != 4 * (len(slots) + 1) or any(table):
        raise Refused("the import address table is not one empty slot per import and a terminator")
    # Descriptors (one and the terminator), the lookup table, hints and names.
    descriptors_at = len(table)
    lookup_at = descriptors_at + 40
    names_at = lookup_at + 4 * (len(slots) + 1)
    hint_names = bytearray()
    lookups = []
    functions = [imported_as[s["name"][6:]] for s in slots]
    for function in functions:
        lookups.append(table_rva + names_at + len(hint_names))
        entry = struct.pack("<H", 0) + c_string(function)
        hint_names += entry + b"\0" * (len(entry) % 2)
    library_at = names_at + len(hint_names)
    rva = lambda offset: table_rva + offset
    # Until bound, the address table's slots hold the lookup table's entries.
    out = bytearray(struct.pack(f"<{len(slots) + 1}I", *lookups, 0))
    out += struct.pack("<5I", rva(lookup_at), 0, 0, rva(library_at), table_rva) + bytes(20)
    out += struct.pack(f"<{len(slots) + 1}I", *lookups, 0)
    out += hint_names + c_string(library)
    return bytes(out), rva(descriptors_at), functions


def export_directory(elf, exports_def, rva):
    library, exports = read_def(exports_def)
    numbered, next_ordinal = {}, 1
    for name, ordinal, _ in exports:
        ordinal = ordinal if ordinal is not None else next_ordinal
        if ordinal in numbered:
            raise Refused(f"ordinal {ordinal} exported twice")
        numbered[ordinal] = name
        next_ordinal = max(numbered) + 1
    base, last = min(numbered), max(numbered)
    functions = []
    for ordinal in range(base, last + 1):
        address = 0
        if ordinal in numbered:
            symbol = elf.symbol(numbered[ordinal])
            if symbol["type"] != 2:
                raise Refused(f"{numbered[ordinal]} is not a function")
            address = symbol["value"]
        functions.append(address)
    image_base = elf.image_base
    names = sorted(numbered.values())
    ordinal_of = {name: ordinal for ordinal, name in numbered.items()}
    functions_at = 40
    names_at = functions_at + 4 * len(functions)
    ordinals_at = names_at + 4 * len(names)
    strings_at = ordinals_at + 2 * len(names)
    strings = bytearray(c_string(dll_name(library)))
    name_rvas = []
    for name in names:
        name_rvas.append(rva + strings_at + len(strings))
        strings += c_string(name)
    out = bytearray(struct.pack("<IIHHIIIIIII", 0, 0, 0, 0, rva + strings_at, base, len(functions), len(names),
                                rva + functions_at, rva + names_at, rva + ordinals_at))
    out += struct.pack(f"<{len(functions)}I", *(a - image_base if a else 0 for a in functions))
    out += struct.pack(f"<{len(names)}I", *name_rvas)
    out += struct.pack(f"<{len(names)}H", *(ordinal_of[n] - base for n in names))
    out += strings
    return bytes(out)


def read_res(path):
    """[(type, name, language, data)] of a .res file; ordinal types and names."""
    with open(path, "rb") as f:
        data = f.read()
    entries, at = [], 0
    while at + 8 <= len(data):
        size, header = struct.unpack_from("<II", data, at)
        fields = data[at + 8:at + header]

        def ordinal(offset):
            if struct.unpack_from("<H", fields, offset)[0] != 0xFFFF:
                raise Refused(f"{path}: a resource named by a string")
            return struct.unpack_from("<H", fields, offset + 2)[0], offset + 4

        kind, offset = ordinal(0)
        name, offset = ordinal(offset)
        _, _, language = struct.unpack_from("<IHH", fields, align(offset, 4))
        if kind != 0:  # the empty first entry marks the format
            entries.append((kind, name, language, data[at + header:at + header + size]))
        at = align(at + header + size, 4)
    return entries


def resource_section(entries, rva):
    """The resource tree of ordinals, type, name and language levels: the
    directories first, breadth first, then the data entries, then the data."""
    tree = {}
    for kind, name, language, data in entries:
        tree.setdefault(kind, {}).setdefault(name, {})[language] = data

    def directory(children):
        return struct.pack("<IIHHHH", 0, 0, 0, 0, 0, len(children))

    def directory_size(children):
        return 16 + 8 * len(children)

    type_at, name_at = {}, {}
    at = directory_size(tree)
    for kind in sorted(tree):
        type_at[kind] = at
        at += directory_size(tree[kind])
    for kind in sorted(tree):
        for name in sorted(tree[kind]):
            name_at[(kind, name)] = at
            at += directory_size(tree[kind][name])
    data_entries_at = at
    data_at = data_entries_at + 16 * len(entries)

    root, name_dirs, language_dirs = bytearray(directory(tree)), bytearray(), bytearray()
    data_entries, blobs = bytearray(), bytearray()
    for kind in sorted(tree):
        root += struct.pack("<II", kind, 0x80000000 | type_at[kind])
        name_dirs += directory(tree[kind])
        for name in sorted(tree[kind]):
            name_dirs += struct.pack("<II", name, 0x80000000 | name_at[(kind, name)])
            language_dirs += directory(tree[kind][name])
            for language in sorted(tree[kind][name]):
                blob = tree[kind][name][language]
                language_dirs += struct.pack("<II", language, data_entries_at + len(data_entries))
                data_entries += struct.pack("<IIII", rva + data_at + len(blobs), len(blob), 0, 0)
                blobs += blob + bytes(align(len(blob), 8) - len(blob))
    out = root + name_dirs + language_dirs
    assert len(out) == data_entries_at
    return bytes(out + data_entries + blobs)


def pe_checksum(image, field):
    total = 0
    for k in range(0, len(image) - 1, 2):
        if k in (field, field + 2):
            continue
        total += image[k] | image[k + 1] << 8
        total = (total & 0xFFFF) + (total >> 16)
    if len(image) % 2:
        total += image[-1]
    total = (total & 0xFFFF) + (total >> 16)
    return ((total + (total >> 16)) & 0xFFFF) + len(image)


def write_image(args):
    with open(args.elf, "rb") as f:
        elf = Elf(f.read())
    check_arm_state(elf)
    allocated = [s for s in elf.sections if s["flags"] & 2 and s["size"] > 0]
    for s in allocated:
        if s["name"] not in ELF_SECTIONS:
            raise Refused(f"section {s['name']}: not a section of the PE image (wince.ld)")
    allocated.sort(key=lambda s: s["addr"])
    if [s["name"] for s in allocated] != [n for n in ELF_SECTIONS if any(s["name"] == n for s in allocated)]:
        raise Refused("the sections are not in the order of wince.ld")
    image_base = allocated[0]["addr"] - PAGE
    elf.image_base = image_base
    for s in allocated:
        if s["addr"] % PAGE:
            raise Refused(f"section {s['name']} does not start on a page")
    if allocated[-1]["name"] != ".idata":
        raise Refused("the import address table is not the last section")

    sections = []  # (name, rva, contents, virtual size, characteristics)
    for s in allocated[:-1]:
        sections.append([s["name"], s["addr"] - image_base, elf.contents(s), s["size"], ELF_SECTIONS[s["name"]]])
    idata = allocated[-1]
    idata_bytes, imports_rva, imported = import_directory(elf, args.imports, idata, image_base)
    sections.append([".idata", idata["addr"] - image_base, idata_bytes, len(idata_bytes), ELF_SECTIONS[".idata"]])

    end = lambda: align(sections[-1][1] + sections[-1][3], PAGE)
    edata = export_directory(elf, args.exports, end())
    sections.append([".edata", end(), edata, len(edata), EDATA])
    rsrc = resource_section(read_res(args.resources), end())
    sections.append([".rsrc", end(), rsrc, len(rsrc), RSRC])
    layout = [(rva, rva + size) for _, rva, _, size, _ in sections]
    reloc, relocated = base_relocations(elf, image_base, layout)
    if not relocated:
        raise Refused("no absolute address to relocate: the link recorded none (--emit-relocs)")
    sections.append([".reloc", end(), reloc, len(reloc), RELOC])
    size_of_image = end()

    major, minor = (int(v) for v in args.subsystem_version.split("."))
    headers_size = align(0x40 + 4 + 20 + 224 + 40 * len(sections), FILE_ALIGNMENT)
    file_at = headers_size
    table_entries = bytearray()
    body = bytearray()
    code_size = data_size = 0
    for name, rva, contents, virtual_size, characteristics in sections:
        raw = align(len(contents), FILE_ALIGNMENT)
        table_entries += struct.pack("<8sIIIIIIHHI", name.encode("ascii"), virtual_size, rva, raw,
                                     file_at if raw else 0, 0, 0, 0, 0, characteristics)
        body += contents + bytes(raw - len(contents))
        file_at += raw
        if characteristics & 0x20:
            code_size += raw
        else:
            data_size += raw

    def rva_of(name):
        return next(s for s in sections if s[0] == name)

    text, rdata = rva_of(".text"), rva_of(".rdata")
    directories = [(0, 0)] * 16
    directories[0] = (rva_of(".edata")[1], len(edata))
    directories[1] = (imports_rva, 40)
    directories[2] = (rva_of(".rsrc")[1], len(rsrc))
    directories[5] = (rva_of(".reloc")[1], len(reloc))
    directories[12] = (idata["addr"] - image_base, 4 * (len(imported) + 1))
    entry = elf.symbol("DllMainCRTStartup")
    if entry["value"] != elf.entry or entry["value"] & 1:
        raise Refused("the entry point is not the ARM function DllMainCRTStartup")

    dos = bytearray(0x40)
    dos[0:2] = b"MZ"
    struct.pack_into("<I", dos, 0x3C, 0x40)
    # Executable, line numbers and symbols stripped, 32-bit, a DLL.
    coff = struct.pack("<HHIIIHH", IMAGE_FILE_MACHINE_ARM, len(sections), 0, 0, 0, 224, 0x2000 | 0x0100 | 0x0002
                       | 0x0004 | 0x0008)
    optional = struct.pack("<HBBIIIIIIIIIHHHHHHIIIIHHIIIIII", 0x10B, 1, 0, code_size, data_size, 0,
                           entry["value"] - image_base, text[1], rdata[1], image_base, PAGE, FILE_ALIGNMENT,
                           major, minor, 0, 0, major, minor, 0, size_of_image, headers_size, 0,
                           SUBSYSTEM_WINDOWS_CE_GUI, 0, 0x10000, 0x1000, 0x100000, 0x1000, 0, 16)
    optional += b"".join(struct.pack("<II", *d) for d in directories)
    headers = dos + b"PE\0\0" + coff + optional + table_entries
    image = bytearray(headers + bytes(headers_size - len(headers)) + body)
    checksum_at = 0x40 + 4 + 20 + 64
    struct.pack_into("<I", image, checksum_at, pe_checksum(image, checksum_at))
    with open(args.out, "wb") as f:
        f.write(image)
    print(f"{args.out}: {len(image)} bytes, {relocated} base relocations, imports: {' '.join(imported)}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    commands = parser.add_subparsers(dest="command", required=True)
    thunks = commands.add_parser("thunks")
    thunks.add_argument("imports")
    thunks.add_argument("out")
    image = commands.add_parser("image")
    for option in ("--elf", "--exports", "--imports", "--resources", "--out", "--subsystem-version"):
        image.add_argument(option, required=True)
    args = parser.parse_args()
    try:
        if args.command == "thunks":
            write_thunks(args.imports, args.out)
        else:
            write_image(args)
    except Refused as refusal:
        print(f"pe_image.py: {refusal}", file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
