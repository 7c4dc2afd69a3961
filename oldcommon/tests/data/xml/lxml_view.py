#!/usr/bin/python3
# Test oracle: libxml2 (through lxml) reads XML files and prints what the tests compare.
#   lxml_view.py c14n FILE...   each file's canonical form, without comments and processing
#                               instructions, as one line of hex after the file name
#   lxml_view.py names FILE     every element and attribute as {namespace}local, one a line
import sys
from lxml import etree


def canonical(path):
    parser = etree.XMLParser(resolve_entities=True, no_network=True, load_dtd=False)
    root = etree.parse(path, parser).getroot()
    etree.strip_tags(root, etree.PI)
    # The element alone in a document of its own: libxml2's canonical form of an element that has
    # siblings (a comment before the root) can lose the default namespace of its descendants.
    alone = etree.fromstring(etree.tostring(root, encoding='UTF-8'), etree.XMLParser(resolve_entities=False))
    return etree.tostring(alone, method='c14n', with_comments=False)


def names(path):
    for el in etree.parse(path).iter():
        if not isinstance(el.tag, str):
            continue
        print(el.tag if el.tag.startswith('{') else '{}' + el.tag)
        for k in sorted((k if k.startswith('{') else '{}' + k) for k in el.attrib.keys()):
            print('  @' + k + '=' + el.attrib[k.replace('{}', '', 1) if k.startswith('{}') else k])


if sys.argv[1] == 'c14n':
    for p in sys.argv[2:]:
        print(p, canonical(p).hex())
else:
    names(sys.argv[2])
