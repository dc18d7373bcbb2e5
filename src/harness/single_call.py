# The single-call harness: loads a student's file behind the import guard,
# calls one function once and prints one JSON result object on standard
# output. Run as `python -c <harness_common.py + this file> <payload>`; the
# payload is a JSON object with "file", "function", "args", "vars" and
# "allowed_imports". Every path it handles ends with exit status 0.
#
# Everything the harness needs is imported before the guard is installed;
# what is loaded here is therefore visible to student code through
# sys.modules.
import builtins
import importlib.util
import io
import json
import sys

try:
    _tf_install_import_guard
except NameError:  # run on its own from the source tree
    from harness_common import _fuzzy_lookup, _tf_install_import_guard, _tf_syntax_error


def _tf_single_call():
    payload = json.loads(sys.argv[1])
    file_path = payload["file"]
    func_name = payload["function"]
    args = payload["args"]
    real_print = builtins.print
    real_stdout = sys.stdout

    def emit(result):
        real_print(result if isinstance(result, str) else json.dumps(result), file=real_stdout)

    def fail(error_type, message):
        sys.stdout = real_stdout
        emit({"ok": False, "error_type": error_type, "error_message": message})

    _tf_install_import_guard(payload.get("allowed_imports"))

    syntax_error = _tf_syntax_error(file_path)
    if syntax_error is not None:
        return fail("SyntaxError", syntax_error)

    # The module's top-level prints go nowhere and its input() calls get "0".
    builtins.input = lambda *a, **k: "0"
    sys.stdout = io.StringIO()

    spec = importlib.util.spec_from_file_location("student_mod", file_path)
    if spec is None or spec.loader is None:
        return fail("ImportError", f"Cannot load {file_path}")
    module = importlib.util.module_from_spec(spec)
    for name, value in (payload.get("vars") or {}).items():
        setattr(module, name, value)
    # Registered like any imported module: dataclasses, typing and pickle
    # look classes' modules up in sys.modules.
    sys.modules["student_mod"] = module
    try:
        spec.loader.exec_module(module)
    except Exception as e:
        return fail(type(e).__name__, str(e))
    sys.stdout = real_stdout

    found = _fuzzy_lookup(module, func_name, len(args))
    if found is None:
        return fail("AttributeError", f"Function '{func_name}' not found")
    func = found[0]
    try:
        value = func(*args)
        text = json.dumps({"ok": True, "value": value, "type": type(value).__name__})
    except Exception as e:
        text = json.dumps({"ok": False, "error_type": type(e).__name__, "error_message": str(e)})
    emit(text)


_tf_single_call()
