// planted kit header
