# The part shared by the single-call and chain harnesses: the private
# channels, the import allow-list, the import guard, the fuzzy function
# lookup and the syntax pre-check. The build embeds each harness file as a
# string; a harness text handed to the child with -c is this file followed
# by one harness body, so both harnesses use the same definitions under the
# same names.
#
# Channels: the host writes the payload (a JSON object) into descriptor 3
# and reads the harness's answer from descriptor 4. Standard output and
# standard error belong to the student: what the student prints is captured
# by the host apart from the answer and never taken for it. Student code
# runs in this same process and could write to descriptor 4 itself, but the
# host only reads values there and judges them itself (expected values never
# enter this process), so a forged answer is worth no more than returning
# the same value.
import builtins
import importlib.machinery
import importlib.util
import json
import sys
import types

try:
    _tf_compile_notebook
except NameError:  # run on its own from the source tree
    from notebook import (_tf_cell_error_notes, _tf_compile_notebook, _tf_error_place, _tf_install_ipython_stub,
                          _tf_is_notebook, _tf_notebook_text, _tf_run_cells)
    from own_modules import _tf_add_own_modules

# Modules student code may import (first dotted component), unless the
# payload's "allowed_imports" adds more.
_TF_ALLOWED_BASE = frozenset({
    # core
    "builtins", "sys", "io", "abc", "enum", "types", "typing", "dataclasses",
    "collections", "functools", "itertools", "operator", "copy", "copyreg",
    # math/science
    "math", "cmath", "decimal", "fractions", "numbers", "random", "statistics",
    # strings/text
    "string", "re", "difflib", "textwrap", "unicodedata", "codecs", "encodings",
    # data formats
    "json", "csv", "struct", "base64", "binascii", "hashlib", "hmac",
    # time
    "time", "datetime", "calendar", "zoneinfo",
    # data structures
    "array", "heapq", "bisect", "queue", "graphlib",
    # functional
    "contextlib", "contextvars",
    # introspection
    "inspect", "dis", "token", "tokenize", "ast", "symtable",
    # error handling
    "traceback", "warnings", "errno", "faulthandler",
    # internals needed by Python itself
    "importlib", "_thread", "__future__", "_collections_abc", "_abc",
    "_functools", "_operator", "_io", "_json", "_string", "_struct", "_sre",
    "sre_compile", "sre_constants", "sre_parse", "_locale",
    "_frozen_importlib", "_frozen_importlib_external", "_imp", "_warnings",
    "_weakref", "_weakrefset", "_threading_local", "_codecs", "_signal",
    "_stat", "_opcode", "_typing", "genericpath", "posixpath", "ntpath",
    "stat", "keyword", "reprlib", "pprint", "linecache",
    # testing
    "unittest", "doctest",
    # filesystem
    "pathlib", "fnmatch", "glob", "tempfile",
    # misc safe
    "secrets", "uuid", "ipaddress", "colorsys", "timeit", "py_compile",
    "compileall", "gzip", "bz2", "lzma", "zipfile", "tarfile", "xml", "html",
    "email", "logging", "argparse", "getopt", "configparser", "tomllib",
    "threading", "concurrent",
})

_TF_ALLOWED = set(_TF_ALLOWED_BASE)
# Given by the shared server, which runs a student's cases one after another
# in one interpreter: the code compiled from each student file by an earlier
# case ({path: (source bytes, code)}), so that a case whose file holds the
# same bytes executes the already compiled code in a new module. Taken out
# of __main__ before any student code runs; None in every other interpreter.
_TF_COMPILED_FILES = globals().pop("_tf_compiled_files", None)
# The student's own modules: allowed to import, but what they import is the
# student's, checked like the student's file.
_TF_OWN = set()
_tf_orig_import = builtins.__import__


def _tf_trusted_importer(globals):
    """True when the importing module is an allowed or standard-library
    module: what such a module imports while it loads or runs is its own
    business, not the student's."""
    name = globals.get("__name__") if isinstance(globals, dict) else None
    if not isinstance(name, str):
        return False
    top = name.partition(".")[0]
    return (top in _TF_ALLOWED and top not in _TF_OWN) or top in sys.stdlib_module_names


def _tf_import_guard(name, globals=None, locals=None, fromlist=(), level=0):
    if not _tf_trusted_importer(globals):
        # A relative import has an empty first component: never allowed.
        first = name.partition(".")[0] if level == 0 else ""
        if first not in _TF_ALLOWED:
            raise ImportError(f"Module '{name}' is not allowed in student code")
    return _tf_orig_import(name, globals, locals, fromlist, level)


def _tf_install_import_guard(extra_allowed, own_modules=()):
    """Extends the allowed set (with the payload's extra names and the
    student's own modules) and puts the guard in place of the built-in
    import. Student code can reach sys.modules and the saved import, so this
    keeps honest code within the list; it is no security boundary."""
    global _tf_orig_import
    _TF_ALLOWED.update(extra_allowed or ())
    # A name already allowed stays trusted as that module's (the standard
    # or installed module is found before a student's file of that name).
    _TF_OWN.update(name for name in own_modules or () if name not in _TF_ALLOWED)
    _TF_ALLOWED.update(_TF_OWN)
    _tf_orig_import = builtins.__import__
    builtins.__import__ = _tf_import_guard


def _tf_remove_import_guard():
    """Puts back the import function that was in place before the guard."""
    builtins.__import__ = _tf_orig_import


def _tf_open_channels():
    """Reads the payload from descriptor 3 and closes it; returns the payload
    and the result channel (descriptor 4) as a text file. Directories the
    payload lists under "paths" (the student's own unpacked files) go at the
    end of sys.path, after the standard library, and the student's own
    modules ("modules") are found after everything else, so the student's
    files can import each other but cannot shadow a standard module."""
    global _TF_EXACT_NAMES
    with open(3, "rb") as channel:
        payload = json.loads(channel.read())
    _TF_EXACT_NAMES = bool(payload.get("exact_names"))
    result = open(4, "w", encoding="utf-8")
    sys.path.extend(payload.get("paths") or [])
    _tf_note_student_files(payload.get("file"), payload.get("paths"), payload.get("modules"))
    _tf_add_own_modules(payload.get("modules"))
    return payload, result


# Strings longer than this are written to the result channel in pieces, so a
# huge returned text is not copied whole once more while being encoded.
_TF_PIECE = 1 << 20


# What loading a notebook found to tell the student: one sentence per cell
# that raised. Sent with the answer as "cell_errors".
_TF_CELL_NOTES = []


def _tf_send(channel, answer, text=None):
    """Writes one answer object (or its JSON text, when already made) to the
    result channel as JSON text with the standard module's defaults,
    followed by a line end; with "cell_errors" when a notebook's cell
    raised while it loaded."""
    if _TF_CELL_NOTES:
        if text is not None:
            # An answer object, or the chain's list of them: each gets the
            # notes, so each case tells them.
            sent = json.loads(text)
            for entry in sent if isinstance(sent, list) else [sent]:
                if isinstance(entry, dict):
                    entry["cell_errors"] = list(_TF_CELL_NOTES)
            text = json.dumps(sent)
        else:
            answer = {**answer, "cell_errors": list(_TF_CELL_NOTES)}
    value = answer.get("value") if text is None and answer.get("ok") is True else None
    if text is not None:
        channel.write(text + "\n")
    elif type(value) is str and len(value) > _TF_PIECE:
        channel.write('{"ok": true, "value": "')
        for start in range(0, len(value), _TF_PIECE):
            channel.write(json.encoder.encode_basestring_ascii(value[start:start + _TF_PIECE])[1:-1])
        matched = f', "matched": {json.dumps(answer["matched"])}' if "matched" in answer else ""
        if "cell_errors" in answer:
            matched += f', "cell_errors": {json.dumps(answer["cell_errors"])}'
        channel.write(f'", "type": "str"{matched}}}\n')
    else:
        channel.write(json.dumps(answer) + "\n")
    channel.flush()


# Set from the payload's "exact_names": the specification wants its
# functions under their exact names, so _fuzzy_lookup finds nothing else.
_TF_EXACT_NAMES = False


def _fuzzy_lookup(module, name, nargs):
    """The module attribute to call for `name` as a pair (attribute, its
    name), or None. An exact name wins, callable or not; otherwise, unless
    the payload asked for exact names, the public callable whose lower-cased
    name is most similar, with a bonus when it takes `nargs` parameters (a
    parameter named self not counted), provided the score reaches 0.5. The
    harnesses answer with "matched" when the name found is not `name`, so
    the host can show which name stood in for which."""
    if hasattr(module, name):
        return getattr(module, name), name
    if _TF_EXACT_NAMES:
        return None
    # Imported here, on the path of a misnamed function only: every case
    # would pay for loading them at the start.
    import difflib
    import inspect
    candidates = [n for n in dir(module)
                  if not n.startswith("_") and callable(getattr(module, n, None))]
    if not candidates:
        return None
    wanted = name.lower()
    scored = []
    for cand in candidates:
        score = difflib.SequenceMatcher(None, wanted, cand.lower()).ratio()
        try:
            params = inspect.signature(getattr(module, cand)).parameters
            if len([p for p in params if p != "self"]) == nargs:
                score += 0.2
        except Exception:
            pass  # no readable signature: no bonus
        scored.append((score, cand))
    scored.sort(key=lambda item: item[0], reverse=True)  # stable: ties stay alphabetical
    score, best = scored[0]
    if score >= 0.5:
        return getattr(module, best), best
    return None


def _tf_compile_student(file_path):
    """The file compiled, as (code, None), or (None, its compile error as
    py_compile words it).

    Compiles in memory, as py_compile does but without writing a .pyc beside
    the student's file (the submission directory may be read-only); the code
    is what the import system would compile from the file. A file that
    cannot be read gives (None, None): the load step reports it."""
    loader = importlib.machinery.SourceFileLoader("<py_compile>", file_path)
    try:
        source = loader.get_data(file_path)
    except OSError:
        return None, None
    earlier = _TF_COMPILED_FILES.get(file_path) if type(_TF_COMPILED_FILES) is dict else None
    if type(earlier) is tuple and len(earlier) == 2 and type(earlier[0]) is bytes and earlier[0] == source:
        return earlier[1], None
    try:
        code = loader.source_to_code(source, file_path)
        if type(_TF_COMPILED_FILES) is dict:
            _TF_COMPILED_FILES[file_path] = (source, code)
        return code, None
    except Exception as err:
        import py_compile
        return None, str(py_compile.PyCompileError(err.__class__, err, file_path))


def _tf_exit_code_text(stop):
    """The code a SystemExit carries, as text ("0", "None", a message)."""
    return str(stop.code)


def _tf_load_student(file_path, variables):
    """Compiles the student's file (a syntax error stops here), then loads it as the
    module "student_mod" with `variables` set as attributes before its code
    runs. A notebook (.ipynb) is loaded as its code cells (notebook.py); an
    error raised while a cell runs names the cell and line. Its top-level
    prints go to standard output like every other print of the student's,
    input() answers "0" and get_ipython() a harmless stand-in from now on.
    Returns (module, None), or (None, (stage, error type, message, the
    exception raised or None)) with stage "syntax", "load" or, when the
    file's top-level code called exit(), "exit" (error type "SystemExit",
    the exit code as the message): the harness then still answers.
    Messages name the student's files relative to the submission."""
    _tf_install_ipython_stub()
    # Notes belong to the file loaded last: an interpreter that runs several
    # cases loads again for each.
    _TF_CELL_NOTES.clear()
    if _tf_is_notebook(file_path):
        cells, error = _tf_compile_notebook(file_path)
        if error is not None:
            return None, (error[0], error[1], _tf_relative(error[2]), None)
        module = types.ModuleType("student_mod")
        module.__file__ = file_path

        def run():
            # A cell that raises ends only itself; the answer carries a note
            # per such cell (_tf_send).
            raised = _tf_run_cells(cells, vars(module))
            _TF_CELL_NOTES[:] = [_tf_relative(note) for note in
                                 _tf_cell_error_notes(raised, file_path, _tf_relative(file_path))]
    else:
        code, syntax_error = _tf_compile_student(file_path)
        if syntax_error is not None:
            return None, ("syntax", "SyntaxError", _tf_relative(syntax_error), None)
        spec = importlib.util.spec_from_file_location("student_mod", file_path)
        if spec is None or spec.loader is None:
            return None, ("load", "ImportError", f"Cannot load {_tf_relative(file_path)}", None)
        module = importlib.util.module_from_spec(spec)

        def run():
            # The code already compiled from the source, once; a file that
            # could not be read is left to the loader, which says why.
            if code is None:
                spec.loader.exec_module(module)
            else:
                exec(code, vars(module))
    builtins.input = lambda *a, **k: "0"
    for name, value in (variables or {}).items():
        setattr(module, name, value)
    # Registered like any imported module: dataclasses, typing and pickle
    # look classes' modules up in sys.modules.
    sys.modules["student_mod"] = module
    try:
        run()
    except SystemExit as stop:
        return None, ("exit", "SystemExit", _tf_exit_code_text(stop), stop)
    except Exception as e:
        return None, ("load", type(e).__name__, _tf_relative(str(e) + _tf_error_place(e, file_path)), e)
    return module, None


def _tf_traceback(error, file_path):
    """The traceback of `error` as the interpreter prints it, from the first
    frame of `file_path` on (the harness's own frames left out); the whole
    traceback when no frame is the file's. Asked for by the host only when
    it runs the teacher's reference solution, whose failures it shows."""
    import traceback
    frames = error.__traceback__
    while frames is not None and frames.tb_frame.f_code.co_filename != file_path:
        frames = frames.tb_next
    return "".join(traceback.format_exception(type(error), error, frames or error.__traceback__))


# The student's files (the chosen file and the student's own modules) and
# the directories that hold only the student's files (an unpacked archive's):
# a traceback shown to the student keeps only their frames. Every directory
# of a student's file is written away in texts shown to the student, so a
# file reads as it does in the submission ("lab5.py", "src/util.py") and no
# folder of the grading machine shows.
_TF_STUDENT_FILES = set()
_TF_STUDENT_DIRS = []
_TF_HIDDEN_PREFIXES = []


def _tf_note_student_files(file_path, dirs, modules):
    """Records the student's files from the payload's "file", "paths" and
    "modules" (a {name: path} object or a list of pairs)."""
    import os
    files = [file_path] if isinstance(file_path, str) and file_path else []
    pairs = modules.items() if isinstance(modules, dict) else (modules or ())
    files += [path for _name, path in pairs if isinstance(path, str)]
    _TF_STUDENT_FILES.update(files)
    _TF_STUDENT_DIRS.extend(d.rstrip("/") + "/" for d in dirs or () if isinstance(d, str) and d)
    prefixes = set(_TF_STUDENT_DIRS)
    prefixes.update(os.path.dirname(f).rstrip("/") + "/" for f in files if os.path.dirname(f))
    # Longest first: a folder inside another is written away whole.
    _TF_HIDDEN_PREFIXES[:] = sorted((p for p in prefixes if p != "/"), key=len, reverse=True)


def _tf_relative(text):
    """`text` with the folders of the student's files written away."""
    if not isinstance(text, str):
        return text
    for prefix in _TF_HIDDEN_PREFIXES:
        text = text.replace(prefix, "")
    return text


def _tf_is_student_file(name):
    """Whether a code object's file name is one of the student's files (a
    notebook's cells count as the notebook)."""
    if name in _TF_STUDENT_FILES or name.partition(", cell ")[0] in _TF_STUDENT_FILES:
        return True
    return any(name.startswith(d) for d in _TF_STUDENT_DIRS)


def _tf_student_traceback(error):
    """The traceback of `error` for the student: the frames of the student's
    own files only (the harness's, the standard library's and the teacher's
    left out), each with its source line, then the exception line, with
    files named relative to the submission. Just the exception line when no
    frame is the student's."""
    import traceback
    frames = [f for f in traceback.extract_tb(error.__traceback__) if _tf_is_student_file(f.filename)]
    text = ""
    if frames:
        text = "Traceback (most recent call last):\n" + "".join(traceback.StackSummary.from_list(frames).format())
    text += "".join(traceback.format_exception_only(type(error), error))
    for path in _TF_STUDENT_FILES:
        if _tf_is_notebook(path):
            text = _tf_notebook_text(text, path)
    return _tf_relative(text)


# How many of the file's functions a "not found" message lists.
_TF_LISTED_FUNCTIONS = 12


def _tf_not_found_message(module, func_name):
    """"Function 'x' not found" followed by the public functions and classes
    the student's file itself defines (sorted, at most a dozen), so the
    student sees the name they used."""
    message = f"Function '{func_name}' not found"
    if module is None:
        return message
    own = sorted(name for name, obj in vars(module).items()
                 if not name.startswith("_") and callable(obj)
                 and getattr(obj, "__module__", None) == module.__name__)
    if not own:
        return message + "; the file defines no functions"
    listed = ", ".join(own[:_TF_LISTED_FUNCTIONS])
    if len(own) > _TF_LISTED_FUNCTIONS:
        listed += f" and {len(own) - _TF_LISTED_FUNCTIONS} more"
    return f"{message}; the file defines: {listed}"
