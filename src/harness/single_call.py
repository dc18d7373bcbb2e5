# The single-call harness: loads a student's file behind the import guard,
# calls one function once and writes one JSON answer object to the result
# channel. Run as `python -I -B -c <harness_common.py + this file>`; the
# payload, read from descriptor 3, is a JSON object with "file", "function",
# "args", "vars", "allowed_imports", "modules", "paths" and, when the host wants the
# traceback of what the code raised in the answer, "traceback". Every path it handles ends
# with exit status 0.
#
# Everything the harness needs is imported before the guard is installed;
# what is loaded here is therefore visible to student code through
# sys.modules.
import json
import sys

try:
    _tf_install_import_guard
except NameError:  # run on its own from the source tree
    from harness_common import (_fuzzy_lookup, _tf_install_import_guard, _tf_load_student, _tf_open_channels,
                                _tf_send, _tf_traceback)


def _tf_single_call():
    payload, channel = _tf_open_channels()
    file_path = payload["file"]
    func_name = payload["function"]
    args = payload["args"]

    def traced(answer, raised):
        """The answer with the traceback of what was raised, when the
        payload asks for it."""
        if raised is not None and payload.get("traceback"):
            answer["traceback"] = _tf_traceback(raised, file_path)
        return answer

    def fail(error_type, message, raised=None):
        _tf_send(channel, traced({"ok": False, "error_type": error_type, "error_message": message}, raised))

    _tf_install_import_guard(payload.get("allowed_imports"), payload.get("modules"))

    module, error = _tf_load_student(file_path, payload.get("vars"))
    if error is not None:
        return fail(error[1], error[2], error[3])

    found = _fuzzy_lookup(module, func_name, len(args))
    if found is None:
        return fail("AttributeError", f"Function '{func_name}' not found")
    func, used = found
    # A function found by a similar name is named in the answer, so the
    # student can be told.
    matched = {"matched": used} if used != func_name else {}
    text = None
    try:
        value = func(*args)
        answer = {"ok": True, "value": value, "type": type(value).__name__, **matched}
        if type(value) is not str:
            # Converted here, so a value the JSON writer refuses is reported
            # as the function's error.
            text = json.dumps(answer)
    except Exception as e:
        answer = traced({"ok": False, "error_type": type(e).__name__, "error_message": str(e), **matched}, e)
    _tf_send(channel, answer, text)


_tf_single_call()
