"""Procedural art for Quorvane's built-in tile sheet, icon and cursor.

Everything here is drawn with plain IEEE arithmetic (add, multiply, divide,
sqrt, floor) so the same source gives the same bytes on every machine: no
library sine or exponential feeds a pixel, and no PNG writer settings are
left to a library's defaults.
"""
