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
import json
import sys

try:
    _tf_install_import_guard
except NameError:  # run on its own from the source tree
    from harness_common import _fuzzy_lookup, _tf_install_import_guard, _tf_load_student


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

    module, error = _tf_load_student(file_path, payload.get("vars"))
    if error is not None:
        return fail(error[1], error[2])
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
