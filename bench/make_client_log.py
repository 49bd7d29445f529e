#!/usr/bin/env python3
"""A client's log of about SIZE megabytes, as a player's session writes it: prompts without a line end and the
command after them, identifications of the first game's shape with chat and fight lines between their fields,
colour codes, time stamps; one item in four identified again, one in ten with another text.

    bench/make_client_log.py OUT [SIZE_MB] [ENCODING]   (defaults: 100, cp1251)
"""
import random
import sys

out = sys.argv[1]
size = int(sys.argv[2]) * 1024 * 1024 if len(sys.argv) > 2 else 100 * 1024 * 1024
encoding = sys.argv[3] if len(sys.argv) > 3 else "cp1251"
rng = random.Random(37)
words = ["стальной", "кованый", "древний", "лёгкий", "тяжёлый", "рунный", "кровавый", "светлый", "чёрный", "ясный"]
things = ["меч", "топор", "щит", "шлем", "посох", "кинжал", "лук", "плащ", "перстень", "амулет"]
chat = ["Ярополк дружинникам: 'кто в Киев?'", "Дружинник сказал : 'Проходи, не задерживайся.'",
        "Вы ударили орка.", "Орк промахнулся по вам.", "Волхв пришел с севера.", "Вы получили 120 очков опыта."]


def item(n, text):
    name = f"{words[n % 10]} {things[(n // 10) % 10]} {n}"
    lines = [f"Объект '{name}', Тип предмета: ОРУЖИЕ", "Наверное, вы сможете вооружиться им.",
             f"Флаги предмета : нерушимо{' светится' * (text % 2)}", "Аффекты : ничего",
             f"Вес: {n % 17 + 1}, Цена: {n * 7 % 5000}, Рента: {n % 300}", f"Наименьший уровень: {n % 30}",
             f"Наносимые повреждения '{n % 4 + 1}D{n % 6 + 2}' среднее {n % 9}.5.", f"+{n % 5 + 1} к силе",
             "Требует : Сила 14", "Класс : воин, витязь"]
    return lines


written = 0
n = 0
with open(out, "wb") as log:
    while written < size:
        n += 1
        number = rng.randrange(max(1, n * 3 // 4 + 1)) if rng.random() < 0.25 else n
        text = 1 if rng.random() < 0.1 else 0
        block = [f"123H 45M 678V Вых:СЮ> опознать {things[number % 10]}", "Вы узнали некоторую информацию:"]
        for i, line in enumerate(item(number, text)):
            block.append(f"\x1b[0;36m{line}\x1b[0;37m" if i == 0 else line)
            if rng.random() < 0.1:
                block.append(rng.choice(chat))
        block += [rng.choice(chat) for _ in range(rng.randrange(4))]
        data = "".join(f"[{n // 3600 % 24:02}:{n // 60 % 60:02}:{n % 60:02}] {line}\r\n" for line in block)
        data = data.encode(encoding)
        log.write(data)
        written += len(data)
